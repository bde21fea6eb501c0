// Parsing a message listing: exposed for tests, no modem needed.
#pragma once

#include <cstddef>

#include "telvane.h"

namespace telvane {

constexpr std::size_t kMaxIndexDigits = 5;

// One reported entry: its storage index as the listing shows it.
struct ListedIndex {
    char digits[kMaxIndexDigits + 1] = {};
};

// Walks a collected listing (text format when text_mode is 1, else PDU
// format), fills at most TELVANE_MAX_RECORDS records of result and their
// indexes; returns the count. Entries not reported are not in indexes.
int parse_listing(const char *begin, const char *end, int text_mode, MessageList *result,
                  ListedIndex (&indexes)[TELVANE_MAX_RECORDS]);

}  // namespace telvane
