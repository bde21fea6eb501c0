#include "errors.hpp"

namespace Orin {

// Out of line so the class has one home for its vtable.
orExp::~orExp() = default;

}  // namespace Orin
