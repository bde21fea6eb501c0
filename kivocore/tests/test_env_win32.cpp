/*
 * Sets UBOX_SIM_CONTROL to none through the C runtime, replacing any earlier value.
 */
#include <stdlib.h>

#include "test_env.hpp"

namespace kivotest {
void noDriverControlChannel() { _putenv_s("UBOX_SIM_CONTROL", "none"); }
}  // namespace kivotest
