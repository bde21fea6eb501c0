// Values of the command line and the service name that are hard to carry
// through an installed command line: quotes, backslashes before a quote or at
// the end, blanks at the edges, tabs, and GBK text, including a character
// whose second byte is a backslash.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kTrickyValues = {
    "c:\\tools\\myapp.exe -arg1 -arg2",
    "\"C:\\Program Files\\App\\app.exe\" -config \"c:\\my dir\\\" -x",
    "",
    "a\"b",
    "\"",
    "\"\"",
    "trailing\\",
    "trailing\\\\",
    "\\\"",
    "tab\there",
    "  lead and trail  ",
    "a\\\\\"b\\\\ c\\",
    "\xC4\xE3\xBA\xC3 \xCA\xC0\xBD\xE7",
    "\x81\x5C\" x",  // a GBK character whose second byte is a backslash, then a quote
    "\x81\x5C",
};
