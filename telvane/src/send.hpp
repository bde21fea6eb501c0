// Pieces of SMS submission that need no modem.
#pragma once

#include <cstddef>

namespace telvane {

constexpr std::size_t kPartUnits = 138;

// A text with a byte of 0xA1 or above goes out as UCS-2.
bool is_wide(const char *text, std::size_t len);

// Length in bytes of the first part of text: at most 138 units, where in a
// wide text every character counts 2 units.
std::size_t first_part(const char *text, std::size_t len);

enum class NumberRule { unchanged, prefixed, refused };

// Puts 86 (wide text) or +86 in front of a mobile number beginning with 13;
// refuses 8613... numbers that are not 13 characters long.
NumberRule apply_number_rules(char *number, bool wide);

}  // namespace telvane
