// Byte-string helpers shared by the option parser, the settings and the
// registry reader. ASCII-only case folding: option names are ASCII, and bytes
// of 0x80 and above belong to GBK characters that must stay untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orin {

// (position, length) of one piece of a text.
using PosLen = std::pair<std::size_t, std::size_t>;

// Replaces A-Z by a-z in place; every other byte stays.
void ToLower(std::string& text);

// Case-insensitive (ASCII) comparison: -1, 0 or 1.
int CompareNoCase(const std::string& a, const std::string& b);

// Reads a signed number in the given base (2..36) from text[pos, pos+len).
// Skips anything before the first sign or digit; clamps to the 32-bit range.
std::int32_t ToInt(const std::string& text, std::size_t pos, std::size_t len, int base);

// Fills pairs with the pieces of text between occurrences of sep; returns
// true when sep occurred at least once.
bool SplitPositions(const std::string& text, const std::string& sep, std::vector<PosLen>& pairs);

// The piece a (position, length) pair names; a length past the end stops there.
std::string Cut(const std::string& text, const PosLen& piece);

// 1 plus the number of non-overlapping occurrences of sep.
int FieldCount(const std::string& text, const std::string& sep);

// The index-th piece between separators; empty beyond the last piece.
std::string Field(const std::string& text, const std::string& sep, int index);

// The strings of REG_MULTI_SZ data: its last two bytes are dropped, the rest
// is split at every zero byte; data under three bytes gives none.
std::vector<std::string> ParseMultiString(const std::string& data);

}  // namespace Orin
