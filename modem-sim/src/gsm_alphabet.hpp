// GSM 7-bit default alphabet (TS 23.038 6.2.1) with its extension table, and
// septet packing inside user data.
#pragma once

#include <string>

#include "bytes.hpp"

namespace modemsim {

// Septets to text; an escape followed by an unknown code reads as a space
// followed by the default-table character, as the standard recommends.
std::u32string gsm7_decode(const Bytes& septets);

// Text to septets (extension characters as ESC + code). Characters the alphabet
// lacks become '?' and clear *exact when given.
Bytes gsm7_encode(const std::u32string& text, bool* exact = nullptr);

// True when every character has a default-table or extension code.
bool gsm7_can_encode(const std::u32string& text);

// Writes `septets` into a user-data field whose first `offset_septets` septets
// are taken by the header (which the caller has already placed in `out`);
// `out` ends up exactly as long as the whole field.
void pack_septets(const Bytes& septets, size_t offset_septets, Bytes& out);

// Reads `count` septets starting at septet `offset_septets` of `ud`; fails
// (false) when the field is too short for them.
bool unpack_septets(const Bytes& ud, size_t offset_septets, size_t count, Bytes& out);

}  // namespace modemsim
