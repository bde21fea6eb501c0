// A modem that answers from the fuzzer's bytes: the serial backend of the
// dialogue targets. Every read takes the next piece of the reply stream; how
// the stream is cut into reads (and where a read comes back empty) follows a
// small generator seeded by the stream's first four bytes. Pauses take no time.
//
// Or, scripted: the modem answers each command. The reads are given one by
// one, grouped by the write after which they arrive; nothing arrives before
// its write. An empty read is a quiet line (the caller's wait runs out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serial/port.hpp"

namespace fuzz {

struct ReadLog {
    std::size_t capacity;  // bytes asked for
    std::string bytes;     // bytes handed out
};

class FakeModem {
public:
    // Starts a dialogue: the first four bytes seed the cutting, the rest is
    // what the modem sends. Clears the logs.
    static void load(const std::uint8_t *data, std::size_t size);
    // Scripted: after[k] are the reads that arrive after the k-th write
    // (after[0]: before any write). Each read at most 512 bytes. Clears the logs.
    static void script(std::vector<std::vector<std::string>> after);
    // Reads arrived but not yet taken (scripted).
    static std::size_t pending();
    static telvane::serial::Handle handle();
    static const std::vector<std::string> &writes();
    static const std::vector<ReadLog> &reads();
};

}  // namespace fuzz
