/*
 * Converts between Unicode text and GSM 7-bit codes, and moves those codes into and out of the
 * packed bit stream of user data. Outgoing text goes through gsm7_encode and then pack_septets;
 * incoming data goes through unpack_septets and then gsm7_decode. Between the two stages a Bytes
 * value holds one septet per byte with the top bit clear. Both directions search the same two
 * constant tables, and no state is kept between calls.
 */
#include "gsm_alphabet.hpp"

namespace modemsim {

namespace {

// The index is the septet value. Slot 0x1B is the escape code, so its U+00A0 is a filler that
// shows up in decoded text only for an escape followed by another escape.
const char32_t kDefault[128] = {
    U'@',    U'\u00A3', U'$',      U'\u00A5', U'\u00E8', U'\u00E9', U'\u00F9', U'\u00EC',
    U'\u00F2', U'\u00C7', U'\n',     U'\u00D8', U'\u00F8', U'\r',     U'\u00C5', U'\u00E5',
    U'\u0394', U'_',      U'\u03A6', U'\u0393', U'\u039B', U'\u03A9', U'\u03A0', U'\u03A8',
    U'\u03A3', U'\u0398', U'\u039E', U'\u00A0', U'\u00C6', U'\u00E6', U'\u00DF', U'\u00C9',
    U' ',    U'!',      U'"',      U'#',      U'\u00A4', U'%',      U'&',      U'\'',
    U'(',    U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',    U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',    U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'\u00A1', U'A',    U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',    U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',    U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',    U'Y',      U'Z',      U'\u00C4', U'\u00D6', U'\u00D1', U'\u00DC', U'\u00A7',
    U'\u00BF', U'a',    U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',    U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',    U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',    U'y',      U'z',      U'\u00E4', U'\u00F6', U'\u00F1', U'\u00FC', U'\u00E0',
};

constexpr uint8_t kEscape = 0x1B;

struct ExtEntry {
  uint8_t code;
  char32_t ch;
};
const ExtEntry kExtension[] = {
    {0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'},  {0x2F, U'\\'},
    {0x3C, U'['},  {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, U'\u20AC'},
};

}  // namespace

std::u32string gsm7_decode(const Bytes& septets) {
  std::u32string out;
  for (size_t i = 0; i < septets.size(); ++i) {
    uint8_t s = septets[i] & 0x7F;
    if (s != kEscape) {
      out += kDefault[s];
      continue;
    }
    if (i + 1 >= septets.size()) {
      out += U' ';
      break;
    }
    uint8_t e = septets[++i] & 0x7F;
    // Zero can mean "not found" because no extension entry maps to U+0000.
    char32_t found = 0;
    for (const auto& x : kExtension) {
      if (x.code == e) found = x.ch;
    }
    if (found != 0) {
      out += found;
    } else {
      out += U' ';
      out += kDefault[e];
    }
  }
  return out;
}

Bytes gsm7_encode(const std::u32string& text, bool* exact) {
  Bytes out;
  if (exact) *exact = true;
  for (char32_t c : text) {
    bool done = false;
    // Skipping the escape slot keeps a U+00A0 in the text from being sent as a bare escape, which
    // would swallow the next character.
    for (int i = 0; i < 128 && !done; ++i) {
      if (kDefault[i] == c && i != kEscape) {
        out.push_back(static_cast<uint8_t>(i));
        done = true;
      }
    }
    for (const auto& x : kExtension) {
      if (!done && x.ch == c) {
        out.push_back(kEscape);
        out.push_back(x.code);
        done = true;
      }
    }
    if (!done) {
      // The ASCII value of '?' is 0x3F, which is also its code in the default table.
      out.push_back('?');
      if (exact) *exact = false;
    }
  }
  return out;
}

bool gsm7_can_encode(const std::u32string& text) {
  bool exact = true;
  gsm7_encode(text, &exact);
  return exact;
}

void pack_septets(const Bytes& septets, size_t offset_septets, Bytes& out) {
  // The offset counts septets, header included: a 6-octet header fills 48 bits, so text starts at
  // septet 7 (bit 49), and one character more makes 56 bits, 7 octets.
  size_t total_bits = (offset_septets + septets.size()) * 7;
  size_t octets = (total_bits + 7) / 8;
  if (out.size() < octets) out.resize(octets, 0);
  for (size_t i = 0; i < septets.size(); ++i) {
    size_t bit = (offset_septets + i) * 7;
    size_t byte = bit / 8;
    unsigned shift = bit % 8;
    unsigned v = (septets[i] & 0x7Fu) << shift;
    // The bits are ORed in, so header bits sharing the octet survive.
    out[byte] = static_cast<uint8_t>(out[byte] | (v & 0xFF));
    // Seven bits shifted by 0 or 1 still fit one octet; from shift 2 on the rest spills into the
    // next.
    if (shift > 1) out[byte + 1] = static_cast<uint8_t>(out[byte + 1] | (v >> 8));
  }
  out.resize(octets);
}

bool unpack_septets(const Bytes& ud, size_t offset_septets, size_t count, Bytes& out) {
  out.clear();
  size_t end_bits = (offset_septets + count) * 7;
  // This check also keeps the read of ud[byte + 1] below inside the field.
  if ((end_bits + 7) / 8 > ud.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    size_t bit = (offset_septets + i) * 7;
    size_t byte = bit / 8;
    unsigned shift = bit % 8;
    unsigned v = ud[byte] >> shift;
    if (shift > 1) v |= static_cast<unsigned>(ud[byte + 1]) << (8 - shift);
    out.push_back(static_cast<uint8_t>(v & 0x7F));
  }
  return true;
}

}  // namespace modemsim
