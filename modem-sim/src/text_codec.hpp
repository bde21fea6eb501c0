// Conversions between UTF-8, UTF-16, code points and the Chinese ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

// Invalid sequences read as U+FFFD.
std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(const std::u32string& s);

// Characters above U+FFFF become surrogate pairs; unpaired surrogates read as U+FFFD.
std::u16string u32_to_utf16(const std::u32string& s);
std::u32string utf16_to_u32(const std::u16string& s);

// Big-endian UCS-2/UTF-16 octets, as carried in user data.
std::u16string utf16_from_be(const uint8_t* data, size_t size);
std::string utf16_to_be(const std::u16string& s);

// GBK through iconv. On an invalid sequence the conversion goes on with the
// next byte and *exact (when given) becomes false; the bad byte shows as \xNN
// (to UTF-8) or '?' (to GBK).
std::string gbk_to_utf8(std::string_view gbk, bool* exact = nullptr);
std::string utf8_to_gbk(std::string_view utf8, bool* exact = nullptr);

}  // namespace modemsim
