/*
 * Converts text between encodings, with code points as the common form for UTF-8 and UTF-16.
 * Malformed UTF-8 or UTF-16 never stops a conversion: U+FFFD takes its place and reading goes on.
 * GBK goes through iconv in one shared routine, whose callers supply the replacement for a byte
 * that cannot be converted. The direction to GBK first decodes its input to code points, so that
 * it replaces whole characters rather than bytes.
 */
#include "text_codec.hpp"

#include <iconv.h>

#include <cerrno>

namespace modemsim {

std::u32string utf8_to_u32(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    // min is the smallest code point that needs this many bytes; a smaller result is an overlong
    // form.
    char32_t min = 0;
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The last byte of the sequence is at i + extra, which must lie inside the string before the
    // loop below reads it.
    if (i + extra >= s.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = (cp << 6) | (n & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum of 0x80, and is refused. Surrogates and values past
    // U+10FFFF are refused too.
    if (!good || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += U'\uFFFD';
      // Moving on by one byte, not by the claimed length, keeps a valid character that follows a
      // broken lead byte.
      ++i;
      continue;
    }
    out += cp;
    i += extra + 1;
  }
  return out;
}

std::string u32_to_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    // Replaced before the length is chosen, so the output is always valid UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string u32_to_utf16(const std::u32string& s) {
  std::u16string out;
  for (char32_t c : s) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
      // DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

std::u32string utf16_to_u32(const std::u16string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    // The bounds check must come before s[i + 1] is read. A high surrogate without its partner
    // falls through to the U+FFFD branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out += U'\uFFFD';
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string utf16_from_be(const uint8_t* data, size_t size) {
  std::u16string out;
  // An odd last byte is dropped. Writing i + 1 < size rather than i < size - 1 also keeps size 0
  // from wrapping round.
  for (size_t i = 0; i + 1 < size; i += 2) out += static_cast<char16_t>((data[i] << 8) | data[i + 1]);
  return out;
}

std::string utf16_to_be(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

namespace {

// One iconv pass that skips a byte it cannot convert and puts `bad(byte)` instead.
template <typename Bad>
std::string convert(const char* to, const char* from, std::string_view in, bool* exact, Bad bad) {
  if (exact) *exact = true;
  std::string out;
  iconv_t cd = iconv_open(to, from);
  // Without a converter every byte goes through bad, ASCII included, and the result counts as
  // inexact.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (exact) *exact = false;
    for (char c : in) out += bad(static_cast<unsigned char>(c));
    return out;
  }
  const char* src = in.data();
  size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, const_cast<char**>(&src), &left, &dst, &room);
    // What was converted before the error is appended first, so the replacement lands in the right
    // place. E2BIG only means that buf was full, and the loop goes on from src.
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL (truncated sequence at the end): skip one byte.
      if (exact) *exact = false;
      out += bad(static_cast<unsigned char>(*src));
      ++src;
      --left;
      // Puts the converter back in its initial state before it meets the next byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk, bool* exact) {
  return convert("UTF-8", "GBK", gbk, exact, [](unsigned char c) {
    const char* hex = "0123456789ABCDEF";
    return std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
  });
}

std::string utf8_to_gbk(std::string_view utf8, bool* exact) {
  // Skipping a single byte of a multi-byte UTF-8 character would leave its tail
  // behind, so convert character by character.
  if (exact) *exact = true;
  std::string out;
  for (char32_t c : utf8_to_u32(utf8)) {
    bool one = true;
    std::string part = convert("GBK", "UTF-8", u32_to_utf8(std::u32string(1, c)), &one,
                                [](unsigned char) { return std::string(); });
    // A character that fails gives one '?', however many UTF-8 bytes it had, because the callback
    // adds nothing for each skipped byte.
    if (!one || part.empty()) {
      out += '?';
      if (exact) *exact = false;
    } else {
      out += part;
    }
  }
  return out;
}

}  // namespace modemsim
