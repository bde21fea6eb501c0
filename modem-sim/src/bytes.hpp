// Hex text, checked byte reading and log escaping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

using Bytes = std::vector<uint8_t>;

// Two uppercase hex digits per byte, as modems print PDUs.
std::string to_hex(const uint8_t* data, size_t size);
inline std::string to_hex(const Bytes& b) { return to_hex(b.data(), b.size()); }

// Accepts upper and lower case; false on an odd length or a non-hex digit.
bool from_hex(std::string_view text, Bytes& out);

// Printable ASCII stays; CR, LF, tab and backslash become \r \n \t \\; any other
// byte becomes \xNN. Keeps log lines one line each and ASCII-clean.
std::string escape_bytes(std::string_view s);

// Same, but bytes of 0x80 and above pass unchanged (for UTF-8 text in the log).
std::string escape_text(std::string_view s);

// Reverse of escape_bytes: \r \n \t \\ \xNN \e (ESC) \z (Ctrl-Z) \0; anything else literal.
std::string unescape(std::string_view s);

// Reads octets from a buffer and never past its end: after the first short read
// every call fails and ok() stays false.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const Bytes& b) : ByteReader(b.data(), b.size()) {}

  bool u8(uint8_t& out);
  bool take(size_t count, Bytes& out);
  size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
  size_t position() const { return pos_; }
  bool ok() const { return ok_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace modemsim
