/*
 * Sets UBOX_SIM_CONTROL to none, overwriting any value the process inherited.
 */
#include <stdlib.h>

#include "test_env.hpp"

namespace kivotest {
void noDriverControlChannel() { setenv("UBOX_SIM_CONTROL", "none", 1); }
}  // namespace kivotest
