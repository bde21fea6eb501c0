/*
 * Converts between raw bytes and two text forms, hex digits and backslash escapes, and reads
 * octets from a buffer with bounds checks. Both escaping functions share one loop that differs
 * only in how it treats bytes from 0x80 up. Bad hex makes from_hex fail with an empty result,
 * whereas unescape keeps what it can't decode as literal text.
 */
#include "bytes.hpp"

namespace modemsim {

namespace {
const char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string escape_impl(std::string_view s, bool keep_high) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Made unsigned because a signed char of 0x80 or more would fail the range tests and give a
    // negative index into kHex.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if ((c >= 0x20 && c < 0x7F) || (keep_high && c >= 0x80)) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
}  // namespace

std::string to_hex(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

bool from_hex(std::string_view text, Bytes& out) {
  out.clear();
  if (text.size() % 2 != 0) return false;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_value(text[i]);
    int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) {
      // Drops the bytes decoded so far, so a caller never sees half a result.
      out.clear();
      return false;
    }
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::string escape_bytes(std::string_view s) { return escape_impl(s, false); }
std::string escape_text(std::string_view s) { return escape_impl(s, true); }

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is copied as it is.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char n = s[++i];
    switch (n) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1B'; break;
      case 'z': out += '\x1A'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case 'x':
        // Both digits must be present: \x41 gives A, while \x4 at the end stays literal.
        if (i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
          out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        out += '\\';
        out += n;
    }
  }
  return out;
}

bool ByteReader::u8(uint8_t& out) {
  if (!ok_ || pos_ >= size_) {
    ok_ = false;
    return false;
  }
  out = data_[pos_++];
  return true;
}

bool ByteReader::take(size_t count, Bytes& out) {
  out.clear();
  // Compared with what is left, since pos_ + count could wrap for a huge count. A short read
  // consumes nothing but still fails the reader for good.
  if (!ok_ || count > size_ - pos_) {
    ok_ = false;
    return false;
  }
  out.assign(data_ + pos_, data_ + pos_ + count);
  pos_ += count;
  return true;
}

}  // namespace modemsim
