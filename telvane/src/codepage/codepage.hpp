// Conversion between the ANSI code page (GBK on the systems served) and
// UTF-16: one backend per platform, so Chinese texts behave the same on both.
#pragma once

#include <cstddef>

namespace telvane::codepage {

// Converts len ANSI bytes to UTF-16 code units; writes at most cap units and
// returns the number written. Bytes that do not convert become '?'.
std::size_t ansi_to_utf16(const char *in, std::size_t len, char16_t *out, std::size_t cap);

// Converts len UTF-16 code units to ANSI bytes; writes at most cap bytes
// (whole characters only) and returns the number written. Characters without
// an ANSI form become '?'.
std::size_t utf16_to_ansi(const char16_t *in, std::size_t len, char *out, std::size_t cap);

// UTF-16 to UTF-8 (the same on every platform). Writes whole characters only,
// at most cap octets; returns the octets the whole text needs, so a result
// above cap means the output was cut.
std::size_t utf16_to_utf8(const char16_t *in, std::size_t len, char *out, std::size_t cap);

}  // namespace telvane::codepage
