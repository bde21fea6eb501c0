// Reply streams for the responsive dialogue targets: the modem's answers to
// each command, cut into reads, and the same answers with unsolicited notices
// spliced in at line boundaries, framed as the modem frames them
// (<CR><LF>notice<CR><LF>). The notices go only where a modem can put them:
// not inside a line, not between a listing entry's header and its data, not
// between a notice and its second line or its framing empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "at/lines.hpp"
#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "telvane.h"

namespace fuzz {

class Rng {
public:
    explicit Rng(std::uint32_t seed) : x_(seed == 0 ? 0x9E3779B9u : seed) {}
    std::uint32_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }

private:
    std::uint32_t x_;
};

// A line as the modem's bytes give it: NUL dropped, ended by LF or cut at
// 1024 bytes; text is the line without its trailing CR/LF.
struct PlainLine {
    std::string raw;
    std::string text;
    std::size_t end = 0;  // offset after its last byte in the stream
    bool ended = false;   // by LF (false: cut at the capacity, or the stream ended)
};

inline std::vector<PlainLine> plain_lines(const std::string &bytes, std::size_t capacity = 1024) {
    std::vector<PlainLine> out;
    PlainLine cur;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') continue;
        cur.raw += bytes[i];
        const bool lf = bytes[i] == '\n';
        if (lf || cur.raw.size() == capacity) {
            cur.end = i + 1;
            cur.ended = lf;
            out.push_back(cur);
            cur = PlainLine();
        }
    }
    if (!cur.raw.empty()) {
        cur.end = bytes.size();
        out.push_back(cur);
    }
    for (PlainLine &l : out) {
        std::size_t n = l.raw.size();
        while (n > 0 && (l.raw[n - 1] == '\r' || l.raw[n - 1] == '\n')) --n;
        l.text = l.raw.substr(0, n);
    }
    return out;
}

inline bool begins(const std::string &s, const char *prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// One spliced notice: its bytes (one or two reads) and what the queue must
// hand back for it.
struct Spliced {
    std::vector<std::string> reads;
    bool queued = false;  // +CMTI, +CDSI, +CDS, +CMT
    bool boot = false;    // a restart notice: opens the SIM-busy window again
    bool joined = false;  // comes in the same read as the line before it
    TelvaneNotice expect{};
    std::size_t segment = 0;  // arrives after this many writes
};

inline void cut_into(char *field, std::size_t size, const std::string &text) {
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
}

inline Spliced make_notice(Rng &rng) {
    static const char *const kStorage[] = {"SM", "ME", "MT", "SR", "BM", "", "SM_P"};
    static const char *const kIgnored[] = {"RING", "NO CARRIER", "+CRING: VOICE", "+CLIP: \"13912345678\",129,,,,0",
                                           "^RSSI:", "^HCSQ: \"LTE\",", "+CIEV:", "+CUSD: 0"};
    static const char *const kBoot[] = {"^SYSSTART", "^BOOT:", "RDY", "+PBREADY", "^SIMREADY"};
    Spliced s;
    s.expect.index = -1;
    std::string header, second;
    bool has_second = false;
    auto junk = [&rng](std::size_t max) {
        std::string j;
        for (std::size_t n = rng.below(static_cast<std::uint32_t>(max) + 1); n > 0; --n)
            j += static_cast<char>(0x20 + rng.below(0x5F));
        return j;
    };
    auto hex = [&rng](std::size_t max) {
        std::string h;
        for (std::size_t n = rng.below(static_cast<std::uint32_t>(max) + 1); n > 0; --n) h += "0123456789ABCDEF"[rng.below(16)];
        return h;
    };
    switch (rng.below(8)) {
    case 0:
    case 1:
    case 2: {
        const bool report = rng.below(3) == 0;
        const char *mem = kStorage[rng.below(7)];
        const int index = static_cast<int>(rng.below(4) == 0 ? rng.below(1000000) : rng.below(300));
        header = std::string(report ? "+CDSI: \"" : "+CMTI: \"") + mem + "\"," + std::to_string(index);
        s.queued = true;
        s.expect.kind = report ? TELVANE_NOTICE_REPORT : TELVANE_NOTICE_MESSAGE;
        s.expect.index = index;
        std::memcpy(s.expect.storage, mem, std::strlen(mem));
        break;
    }
    case 3:
    case 4: {
        const bool report = rng.below(2) == 0;
        header = report ? "+CDS: " + std::to_string(rng.below(200)) : "+CMT: ," + std::to_string(rng.below(200));
        second = hex(440);
        has_second = true;
        s.queued = true;
        s.expect.kind = report ? TELVANE_NOTICE_REPORT_PDU : TELVANE_NOTICE_DELIVERED;
        cut_into(s.expect.pdu, sizeof s.expect.pdu, second);
        break;
    }
    case 5:
        header = kBoot[rng.below(5)];
        if (header.back() == ':') header += junk(12);
        s.boot = true;
        break;
    default:
        header = kIgnored[rng.below(8)];
        if (header.back() == ':' || header.back() == ',') header += junk(16);
        break;
    }
    cut_into(s.expect.header, sizeof s.expect.header, header);
    std::string bytes = "\r\n" + header + "\r\n";
    if (has_second) bytes += second + "\r\n";
    s.joined = rng.below(3) == 0;
    // Now and then the notice arrives in two reads.
    if (rng.below(4) == 0) {
        std::size_t cut = 1 + rng.below(static_cast<std::uint32_t>(bytes.size() - 1));
        s.reads = {bytes.substr(0, cut), bytes.substr(cut)};
    } else {
        s.reads = {bytes};
    }
    return s;
}

// The reply stream of one input: the answers (after[k]: what the modem sends
// after the k-th command; after[0] stays empty), the reads they are cut into
// and the notices spliced into them.
class NoticeSplicer {
public:
    // answers[i]: what follows the (i+1)-th write.
    NoticeSplicer(const std::vector<std::string> &answers, std::uint32_t cut_seed, std::uint32_t splice_seed) {
        std::string all;
        std::vector<std::size_t> starts;
        for (const std::string &a : answers) {
            starts.push_back(all.size());
            all += a;
        }
        segments_.push_back(Segment{});
        for (const std::string &a : answers) segments_.push_back(Segment{a, {}, {}});
        // The reads: lengths 1..512, now and then a quiet line.
        Rng cut(cut_seed);
        for (Segment &s : segments_) {
            std::size_t pos = 0;
            while (pos < s.bytes.size()) {
                std::uint32_t r = cut.next();
                if (r % 16 == 0) {
                    s.reads.push_back({pos, pos});
                    continue;
                }
                std::size_t n = 1 + (r >> 4) % 512;
                if (n > s.bytes.size() - pos) n = s.bytes.size() - pos;
                s.reads.push_back({pos, pos + n});
                pos += n;
            }
        }
        // Where a notice may go: the start, and after a line ended by LF.
        Rng rng(splice_seed);
        const std::vector<PlainLine> lines = plain_lines(all);
        std::string last_text;  // the last line with something in it
        for (std::size_t i = 0; i <= lines.size(); ++i) {
            if (i > 0) {
                const PlainLine &l = lines[i - 1];
                if (!l.text.empty()) last_text = l.text;
                if (!l.ended) continue;
                // Its second line follows a +CDS / +CMT.
                if (begins(l.text, "+CDS:") || begins(l.text, "+CMT:")) continue;
                // A listing entry's data line follows its header.
                if (begins(last_text, "+CMGL:") || begins(last_text, "+CMGR:")) continue;
                // An empty line right before a notice is that notice's frame.
                if (l.text.empty() && i < lines.size() && telvane::at::is_notice(telvane::at::classify(lines[i].text).kind))
                    continue;
            }
            if (rng.below(4) != 0) continue;
            const std::size_t pos = i == 0 ? 0 : lines[i - 1].end;
            // The answer it goes into: at a boundary, the end of the one or
            // the start of the next (0: before the first command).
            std::vector<std::size_t> into;
            if (pos == 0) into.push_back(0);
            for (std::size_t k = 1; k < segments_.size(); ++k)
                if (starts[k - 1] <= pos && pos <= starts[k - 1] + segments_[k].bytes.size()) into.push_back(k);
            const std::size_t seg = into[rng.below(static_cast<std::uint32_t>(into.size()))];
            const std::size_t offset = seg == 0 ? 0 : pos - starts[seg - 1];
            for (std::size_t n = 1 + rng.below(3); n > 0; --n) {
                Spliced sp = make_notice(rng);
                sp.segment = seg;
                segments_[seg].splices.push_back({offset, spliced_.size()});
                spliced_.push_back(sp);
            }
        }
    }

    // The reads per write: with every notice (all), only the restart notices
    // (boot_only), or none.
    enum class Notices { none, boot_only, all };
    std::vector<std::vector<std::string>> script(Notices which) const {
        std::vector<std::vector<std::string>> out;
        for (const Segment &s : segments_) {
            std::vector<std::string> reads;
            std::size_t next = 0;  // splices of this segment, in order of offset
            auto splice_upto = [&](std::size_t pos, bool inclusive) {
                while (next < s.splices.size() && (s.splices[next].offset < pos || (inclusive && s.splices[next].offset == pos))) {
                    const Spliced &sp = spliced_[s.splices[next].which];
                    if (which == Notices::all || (which == Notices::boot_only && sp.boot)) {
                        auto first = sp.reads.begin();
                        // In the read of the line before it (that read ends at a line's end).
                        if (sp.joined && !reads.empty() && !reads.back().empty()) reads.back() += *first++;
                        reads.insert(reads.end(), first, sp.reads.end());
                    }
                    ++next;
                }
            };
            for (const Read &r : s.reads) {
                splice_upto(r.begin, true);
                std::size_t from = r.begin;
                // A notice inside a read splits it.
                while (next < s.splices.size() && s.splices[next].offset > from && s.splices[next].offset < r.end) {
                    const std::size_t at = s.splices[next].offset;
                    reads.push_back(s.bytes.substr(from, at - from));
                    splice_upto(at, true);
                    from = at;
                }
                reads.push_back(s.bytes.substr(from, r.end - from));
            }
            splice_upto(s.bytes.size(), true);
            out.push_back(reads);
        }
        return out;
    }

    const std::vector<Spliced> &spliced() const { return spliced_; }
    bool any_boot() const {
        for (const Spliced &s : spliced_)
            if (s.boot) return true;
        return false;
    }

private:
    struct Read {
        std::size_t begin, end;  // begin == end: a quiet line
    };
    struct Splice {
        std::size_t offset;  // in the segment's bytes
        std::size_t which;   // into spliced_
    };
    struct Segment {
        std::string bytes;
        std::vector<Read> reads;
        std::vector<Splice> splices;
    };
    std::vector<Segment> segments_;
    std::vector<Spliced> spliced_;
};

}  // namespace fuzz
