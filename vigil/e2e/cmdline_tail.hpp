// Finding where the first n arguments of a raw Windows command line end, so a
// helper can pass the rest on to another program byte for byte.
#pragma once

namespace vigil_e2e {

// Returns a pointer to the first character of argument n (counting the program
// name as argument 0), or to the terminating zero when there are fewer
// arguments. Follows the C runtime's splitting: argument 0 ends at the next
// quote when it starts with one, otherwise at a blank; later arguments honour
// quotes and the backslashes before them.
inline const char* SkipArgs(const char* cmd, int n)
{
    const char* p = cmd;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (int i = 0; i < n && *p; ++i) {
        if (i == 0) {
            if (*p == '"') {
                ++p;
                while (*p && *p != '"') ++p;
                if (*p) ++p;
            }
            while (*p && !blank(*p)) ++p;
        } else {
            bool quoted = false;
            int slashes = 0;
            while (*p && (quoted || !blank(*p))) {
                if (*p == '\\') {
                    ++slashes;
                } else {
                    if (*p == '"' && slashes % 2 == 0) quoted = !quoted;
                    slashes = 0;
                }
                ++p;
            }
        }
        while (blank(*p)) ++p;
    }
    return p;
}

}  // namespace vigil_e2e
