// Serial backend for the dialogue fuzz targets (stands in for port_posix.cpp).
#include "fake_modem.hpp"

#include <cstring>
#include <deque>

#include "fuzz_support.hpp"

namespace fuzz {
namespace {

// Backs the serial functions with one shared record, so no device is touched. load selects a byte
// stream that read cuts at generated lengths; script selects prepared pieces, which write queues
// group by group and read takes from the front. Both modes log what was written and what read
// handed out, for a target to compare afterwards. load or script has to run before the dialogue;
// they clear the logs but let the clock run on, so only differences between clock readings count.
struct State {
    // Borrowed from the caller of load, not copied; the buffer must stay alive until the last
    // read.
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::uint32_t rng = 1;
    std::vector<std::string> writes;
    std::vector<ReadLog> reads;
    std::uint64_t clock_ms = 0;  // pauses and waits move it, nothing sleeps
    bool scripted = false;
    std::vector<std::vector<std::string>> after;  // scripted: reads per write
    std::deque<std::string> arrived;              // scripted: reads not yet taken
} g_state;

// xorshift32: cheap and fully determined by the seed.
std::uint32_t next_random() {
    // The state must not be zero: shifts and xors of zero give zero again, forever.
    std::uint32_t x = g_state.rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_state.rng = x;
    return x;
}

int g_port_tag;

}  // namespace

void FakeModem::load(const std::uint8_t *data, std::size_t size) {
    std::uint32_t seed = 0;
    std::size_t skip = size < 4 ? size : 4;
    // First byte highest: 00 00 01 02 gives seed 0x102. Input shorter than four bytes goes wholly
    // into the seed and leaves an empty stream.
    for (std::size_t i = 0; i < skip; ++i) seed = seed << 8 | data[i];
    g_state.data = data + skip;
    g_state.size = size - skip;
    g_state.pos = 0;
    // With a zero seed the generator would stay at zero, and read would take every call for a
    // quiet line.
    g_state.rng = seed == 0 ? 0x9E3779B9u : seed;
    g_state.writes.clear();
    g_state.reads.clear();
    g_state.scripted = false;
}

void FakeModem::script(std::vector<std::vector<std::string>> after) {
    g_state.scripted = true;
    g_state.after = std::move(after);
    g_state.arrived.clear();
    g_state.writes.clear();
    g_state.reads.clear();
    if (!g_state.after.empty()) g_state.arrived.assign(g_state.after[0].begin(), g_state.after[0].end());
}

std::size_t FakeModem::pending() { return g_state.arrived.size(); }

telvane::serial::Handle FakeModem::handle() { return &g_port_tag; }
const std::vector<std::string> &FakeModem::writes() { return g_state.writes; }
const std::vector<ReadLog> &FakeModem::reads() { return g_state.reads; }

}  // namespace fuzz

namespace telvane::serial {

Handle open(const char *) { return fuzz::FakeModem::handle(); }
bool close(Handle port) { return port == fuzz::FakeModem::handle(); }

bool write(Handle port, const void *bytes, std::size_t count) {
    FUZZ_CHECK(port == fuzz::FakeModem::handle());
    auto &s = fuzz::g_state;
    s.writes.emplace_back(static_cast<const char *>(bytes), count);
    // The write is already logged, so size() is its number counted from one: the first write
    // releases after[1]. Writes past the end of the script release nothing.
    if (s.scripted && s.writes.size() < s.after.size())
        for (const std::string &r : s.after[s.writes.size()]) s.arrived.push_back(r);
    return true;
}

std::size_t read(Handle port, void *buffer, std::size_t capacity) {
    FUZZ_CHECK(port == fuzz::FakeModem::handle());
    auto &s = fuzz::g_state;
    std::size_t n = 0;
    if (s.scripted) {
        std::string got;
        if (!s.arrived.empty() && capacity > 0) {
            got = std::move(s.arrived.front());
            s.arrived.pop_front();
            if (got.size() > capacity) {
                // The tail goes back to the front before got is shortened, so the next read
                // continues the same piece: 300 bytes at capacity 256 come as 256, then 44.
                s.arrived.push_front(got.substr(capacity));
                got.resize(capacity);
            }
        }
        volatile char *last = static_cast<char *>(buffer) + (capacity > 0 ? capacity - 1 : 0);
        if (capacity > 0) *last = *last;
        if (!got.empty()) std::memcpy(buffer, got.data(), got.size());
        s.reads.push_back({capacity, got});
        return got.size();
    }
    if (s.pos < s.size && capacity > 0) {
        std::uint32_t r = fuzz::next_random();
        // About one read in sixteen finds the line quiet for a moment.
        if (r % 16 != 0) {
            // Uses the bits above the four just tested, giving 1 to capacity: r = 0x35 with
            // capacity 256 gives 1 + 3 = 4 bytes. The next line trims that to what is left.
            n = 1 + (r >> 4) % capacity;
            if (n > s.size - s.pos) n = s.size - s.pos;
        }
    }
    // Touch the whole capacity the caller promised, so an undersized buffer
    // shows up under the sanitizers whatever the cutting.
    if (capacity > 0) {
        volatile char *last = static_cast<char *>(buffer) + capacity - 1;
        *last = *last;
    }
    if (n > 0) std::memcpy(buffer, s.data + s.pos, n);
    s.reads.push_back({capacity, n > 0 ? std::string(reinterpret_cast<const char *>(s.data + s.pos), n) : std::string()});
    s.pos += n;
    return n;
}

ReadSome read_some(Handle port, void *buffer, std::size_t capacity, unsigned timeout_ms) {
    ReadSome result;
    result.bytes = read(port, buffer, capacity);
    // A quiet line waits out the time-out; the end of the stream stays quiet.
    if (result.bytes == 0) fuzz::g_state.clock_ms += timeout_ms;
    return result;
}

void sleep_ms(unsigned ms) { fuzz::g_state.clock_ms += ms; }

std::uint64_t monotonic_ms() { return fuzz::g_state.clock_ms; }

bool device_path(const char *name, char *path, std::size_t size) {
    if (name == nullptr || path == nullptr || size == 0) return false;
    std::size_t n = std::strlen(name);
    // The terminator needs room too: a name of 8 characters takes a size of at least 9.
    if (n + 1 > size) return false;
    std::memcpy(path, name, n + 1);
    return true;
}

}  // namespace telvane::serial
