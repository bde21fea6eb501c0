// Error texts and the standard streams of the console program.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "console_text.hpp"
#include "errors.hpp"

namespace Orin {

std::string SysErrorText(std::uint32_t code) {
  char buffer[1024];
  const DWORD written = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, code, 0, buffer, sizeof(buffer), nullptr);
  if (written == 0 || written > sizeof(buffer)) return std::string();
  return std::string(buffer, written);
}

}  // namespace Orin

void UseBinaryStdStreams() {
  // Our texts carry their own line ends ("\n", and "\r\n" from system
  // messages); text mode would turn them into "\r\n" and "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool AnsiLeadByte(unsigned char c) { return ::IsDBCSLeadByte(c) != FALSE; }
