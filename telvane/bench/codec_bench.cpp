// Throughput of the long-message codec: the concatenated SMS-SUBMIT encoder
// (pdu/long_text) and the SMS-DELIVER reader with its UTF-8 joiner
// (pdu/concat_decode), on the messages of codec-messages.txt. The DELIVER
// PDUs come from a file (one line per message: name, a tab, the parts' hex
// separated by commas), so that both sides of a comparison read the same
// PDUs. Each decoded text is checked against the message before timing;
// the SUBMIT PDUs are written out for the other side to read back.
//
//   telvane_codec_bench MESSAGES DELIVERS ITERATIONS SUBMITS_OUT
//
// Prints "encode <messages/s>" and "decode <messages/s>" lines (per second
// of this process's processor time), after a "check" line per message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "pdu/concat_decode.hpp"
#include "pdu/long_text.hpp"

namespace {

using namespace telvane::pdu;

struct Message {
    std::string name;
    std::string text;
    std::vector<std::string> delivers;  // hex PDUs of the parts, in order
};

bool read_lines(const char *path, std::vector<std::pair<std::string, std::string>> &out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return true;
}

std::vector<std::string> split_commas(const std::string &s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t comma = s.find(',', at);
        const std::size_t end = comma == std::string::npos ? s.size() : comma;
        if (end > at) out.push_back(s.substr(at, end - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// Encodes every part of text; returns the hex characters written (0 on failure).
std::size_t encode(const std::string &text, std::vector<std::string> *pdus) {
    LongPlan plan;
    if (!plan_long_text(text.c_str(), plan, true)) return 0;
    LongSubmit how;
    how.destination = "+8613912345678";
    how.reference = 0x1234;
    std::size_t total = 0;
    for (std::size_t i = 0; i < plan.parts; ++i) {
        char buf[kLongPduSize];
        HexWriter w(buf, sizeof buf);
        std::size_t tpdu = 0;
        if (build_long_submit(w, text.c_str(), plan, i, how, &tpdu) != SubmitError::none || !w.ok()) return 0;
        total += w.length();
        if (pdus != nullptr) pdus->emplace_back(buf, w.length());
    }
    return total;
}

// Decodes the parts in order into out; returns the UTF-8 bytes (0 on failure).
std::size_t decode(const std::vector<std::string> &parts, char *out, std::size_t cap) {
    Utf8Joiner joiner(out, cap);
    ReceivedPart part;
    for (const std::string &hex : parts) {
        if (decode_received(hex.data(), hex.size(), part) != PduKind::deliver) return 0;
        joiner.append(part.alphabet, part.units, part.n);
    }
    return joiner.finish();
}

// Processor time of this process: other programs on a busy machine do not count.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MESSAGES DELIVERS ITERATIONS SUBMITS_OUT\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> texts, delivers;
    if (!read_lines(argv[1], texts) || !read_lines(argv[2], delivers)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    const long iterations = std::strtol(argv[3], nullptr, 10);
    if (iterations < 1 || texts.empty()) {
        std::fprintf(stderr, "bad iteration count or no messages\n");
        return 2;
    }
    std::vector<Message> messages;
    for (const auto &t : texts) {
        Message m{t.first, t.second, {}};
        for (const auto &d : delivers) {
            if (d.first == t.first) m.delivers = split_commas(d.second);
        }
        messages.push_back(m);
    }

    // Checks first: our SUBMITs written for the other side, the other side's DELIVERs read by us.
    std::ofstream submits(argv[4]);
    bool all = true;
    static char text_out[8192];
    for (const Message &m : messages) {
        std::vector<std::string> pdus;
        const bool encoded = encode(m.text, &pdus) > 0;
        submits << m.name << '\t';
        for (std::size_t i = 0; i < pdus.size(); ++i) submits << (i ? "," : "") << pdus[i];
        submits << '\n';
        const std::size_t n = decode(m.delivers, text_out, sizeof text_out);
        const bool same = n == m.text.size() && std::memcmp(text_out, m.text.data(), n) == 0;
        std::printf("check %s: encoded %zu part(s) %s, decoded %zu part(s) %s\n", m.name.c_str(), pdus.size(),
                    encoded ? "ok" : "FAILED", m.delivers.size(), same ? "same text" : "DIFFERENT TEXT");
        all = all && encoded && same;
    }
    submits.close();
    if (!all) return 1;

    std::size_t sink = 0;
    double t0 = cpu_seconds();
    for (long k = 0; k < iterations; ++k) {
        for (const Message &m : messages) sink += encode(m.text, nullptr);
    }
    const double enc = cpu_seconds() - t0;
    t0 = cpu_seconds();
    for (long k = 0; k < iterations; ++k) {
        for (const Message &m : messages) sink += decode(m.delivers, text_out, sizeof text_out);
    }
    const double dec = cpu_seconds() - t0;
    const double count = static_cast<double>(iterations) * static_cast<double>(messages.size());
    std::printf("encode %.0f\ndecode %.0f\nsink %zu\n", count / enc, count / dec, sink);
    return 0;
}
