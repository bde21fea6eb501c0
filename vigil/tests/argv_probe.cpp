// Test helper: prints each argument it received, hex-encoded, one per line,
// so a test can compare the C runtime's splitting byte for byte.
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    for (const char* p = argv[i]; *p != '\0'; ++p) {
      std::printf("%02X", static_cast<unsigned>(static_cast<unsigned char>(*p)));
    }
    std::printf("\n");
  }
  return argc;
}
