/*
 * Parses and splits byte strings without using the locale or changing its inputs, except for
 * ToLower, which works in place. CompareNoCase and ToInt fold their own copies through ToLower
 * first. Splitting comes in two forms: SplitPositions yields position pairs that Cut turns into
 * text, while FieldCount and Field address pieces by index, which is how ParseMultiString walks
 * registry data.
 */
#include "orin_text.hpp"

#include <limits>

namespace Orin {

void ToLower(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

int CompareNoCase(const std::string& a, const std::string& b) {
  std::string la = a;
  std::string lb = b;
  ToLower(la);
  ToLower(lb);
  const std::size_t common = la.size() < lb.size() ? la.size() : lb.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after the ASCII letters even where char is
    // signed.
    const auto ca = static_cast<unsigned char>(la[i]);
    const auto cb = static_cast<unsigned char>(lb[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // All common bytes are equal, so the shorter text sorts first: "ab" comes before "ABC".
  if (la.size() == lb.size()) return 0;
  return la.size() < lb.size() ? -1 : 1;
}

namespace {

// Knows lower-case letters only; ToInt lowers its text beforehand and rejects values at or above
// the base.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

}  // namespace

// In base 10, "ab-12x" gives -12: the search stops at the sign, and x (33) ends the digits. Text
// without a number, a bad base or a position past the end gives 0, which a caller cannot tell from
// a real zero.
std::int32_t ToInt(const std::string& text, std::size_t pos, std::size_t len, int base) {
  if (pos >= text.size()) return 0;
  if (base < 2 || base > 36) return 0;
  std::string part = text.substr(pos, len);
  ToLower(part);
  static const std::string kAllChars = "+-0123456789abcdefghijklmnopqrstuvwxyz";
  // Two signs plus as many digits as the base has: base 16 keeps 18 characters, up to f.
  const std::string allowed = kAllChars.substr(0, static_cast<std::size_t>(base) + 2);
  std::size_t i = part.find_first_of(allowed);
  if (i == std::string::npos) return 0;

  bool negative = false;
  if (part[i] == '+' || part[i] == '-') {
    negative = part[i] == '-';
    ++i;
  }
  // One past the largest magnitude (that of INT32_MIN) is enough to know we clamp.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  bool anyDigit = false;
  for (; i < part.size(); ++i) {
    const int d = DigitValue(part[i]);
    if (d < 0 || d >= base) break;
    anyDigit = true;
    // Growth stops once past the limit while the digits are still consumed, so a long number
    // cannot overflow 64 bits.
    if (magnitude <= kLimit) magnitude = magnitude * base + d;
  }
  if (!anyDigit) return 0;
  if (negative) {
    if (magnitude >= kLimit) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(-magnitude);
  }
  if (magnitude >= kLimit) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(magnitude);
}

bool SplitPositions(const std::string& text, const std::string& sep, std::vector<PosLen>& pairs) {
  pairs.clear();
  // An empty separator would match everywhere without moving on.
  if (sep.empty()) {
    pairs.emplace_back(0, text.size());
    return false;
  }
  std::size_t start = 0;
  std::size_t found = std::string::npos;
  for (;;) {
    found = text.find(sep, start);
    if (found == std::string::npos) break;
    pairs.emplace_back(start, found - start);
    start = found + sep.size();
    if (start >= text.size()) {
      start = found;
      break;
    }
  }
  if (pairs.empty()) {
    pairs.emplace_back(0, text.size());
    return false;
  }
  // Not found: the rest from start; the text ended with sep: what follows the
  // separator's first character, which for one-character separators is empty.
  const std::size_t rest = found == std::string::npos ? text.size() : text.size() - found - 1;
  // The last length may run past the end: "a,b" gives (0,1) and (2,3). Read the pieces through
  // Cut, which stops at the end of the text.
  pairs.emplace_back(start, rest);
  return true;
}

std::string Cut(const std::string& text, const PosLen& piece) {
  // substr throws for a position beyond the end; this returns an empty piece instead.
  if (piece.first >= text.size()) return std::string();
  return text.substr(piece.first, piece.second);
}

int FieldCount(const std::string& text, const std::string& sep) {
  if (sep.empty()) return 1;
  int count = 1;
  for (std::size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + sep.size())) {
    ++count;
  }
  return count;
}

std::string Field(const std::string& text, const std::string& sep, int index) {
  if (index < 0) return std::string();
  if (sep.empty()) return index == 0 ? text : std::string();
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t at = text.find(sep, begin);
    if (at == std::string::npos) return std::string();
    begin = at + sep.size();
  }
  const std::size_t end = text.find(sep, begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> ParseMultiString(const std::string& data) {
  std::vector<std::string> list;
  if (data.size() < 3) return list;
  const std::string text = data.substr(0, data.size() - 2);
  // Built by count, because a string made from the literal "\0" would be empty.
  const std::string zero(1, '\0');
  const int count = FieldCount(text, zero);
  // The five bytes a,0,b,0,0 lose their last two and give "a" and "b".
  for (int i = 0; i < count; ++i) list.push_back(Field(text, zero, i));
  return list;
}

}  // namespace Orin
