// Base of every failure vigil reports: a number (also the exit code) and a
// message. Raised by value, caught by reference, printed in one place.
#pragma once

#include <cstdint>
#include <string>

namespace Orin {

class orExp {
 public:
  orExp(std::uint32_t num, std::string msg) : message(std::move(msg)), number(num) {}
  virtual ~orExp();
  orExp(const orExp&) = default;
  orExp& operator=(const orExp&) = default;

  std::string Message() const { return message; }

  std::string message;
  std::uint32_t number;
};

// The system's message text for a Windows error code, line end included;
// empty when the system has none.
std::string SysErrorText(std::uint32_t code);

}  // namespace Orin
