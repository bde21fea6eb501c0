// Received SMS-DELIVER parts: any text as a listed PDU through the decoder
// of long messages, against a plain reading of TS 23.040 / 23.038 written
// here: octets taken one by one, the alphabet by a table of the TP-DCS
// groups, septets from a bit list, characters from the tests' own GSM
// tables. The text of the units, joined whole and cut in two at any point
// between parts, must read the same.
//
// Input: a flag byte (bit 0: the rest is the PDU text as it is; else each
// byte becomes two hex digits), a byte choosing where the units are cut in
// two, then the PDU.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../telvane/tests/long_text_reader.hpp"
#include "fuzz_support.hpp"
#include "pdu/concat_decode.hpp"

namespace {

using telvane::pdu::Alphabet;
using telvane::pdu::PduKind;

// Reads a PDU a second time by plain steps and holds the library's decoder to the result. The
// input becomes hex text; read_plain walks it octet by octet into a Plain, using septets_of and
// gsm_text for packed characters, and the target compares kind and fields with decode_received.
// plain_text then turns the units into the expected UTF-8, which joined must reproduce through
// Utf8Joiner with the units whole and cut in two. The other fields of a Plain count only when its
// kind is deliver, since a failed reading returns with whatever was filled so far.
struct Plain {
    PduKind kind = PduKind::bad;
    std::string sender, timestamp;
    int pid = 0, dcs = 0;
    Alphabet alphabet = Alphabet::gsm7;
    bool concat = false, ref16 = false;
    int ref = 0, count = 0, seq = 0;
    std::vector<std::uint16_t> units;
};

// Octet k of the hex text, -1 when it is not there or not hex.
int octet_at(const std::string &hex, std::size_t k) {
    // Both digits must be there: with 5 digits octet 1 is readable, but octet 2 has only its first
    // digit and gives -1.
    if (2 * k + 1 >= hex.size()) return -1;
    const int hi = telvane::test::hex_digit(hex[2 * k]), lo = telvane::test::hex_digit(hex[2 * k + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

Alphabet plain_alphabet(int dcs) {
    const int group = dcs >> 4;
    if (group <= 7) {
        // Bit 5 marks compressed text in these groups; it is not unpacked but shown as octets.
        if (dcs & 0x20) return Alphabet::octets;
        // Bits 2 and 3 choose the alphabet: 0x08 gives 2, so UCS-2, while 0x04 and the reserved
        // 0x0C both fall to octets.
        const int a = (dcs >> 2) & 3;
        return a == 0 ? Alphabet::gsm7 : a == 2 ? Alphabet::ucs2 : Alphabet::octets;
    }
    if (group == 12 || group == 13) return Alphabet::gsm7;
    if (group == 14) return Alphabet::ucs2;
    if (group == 15) return (dcs & 4) ? Alphabet::octets : Alphabet::gsm7;
    return Alphabet::octets;
}

std::vector<int> septets_of(const std::vector<int> &octets, std::size_t count) {
    // Lowest bit first, so a septet can run across two octets: E8 32 gives 0x68, then the top bit
    // of E8 below the low six bits of 32, which is 0x65. The octets must hold at least 7 * count
    // bits; nothing here checks that.
    std::vector<int> bits;
    for (int o : octets)
        for (int b = 0; b < 8; ++b) bits.push_back(o >> b & 1);
    std::vector<int> out;
    for (std::size_t s = 0; s < count; ++s) {
        int v = 0;
        for (int b = 0; b < 7; ++b) v |= bits[7 * s + b] << b;
        out.push_back(v);
    }
    return out;
}

std::string gsm_text(const std::vector<int> &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 0x1B) {
            out += telvane::test::gsm7_chars()[s[i]];
            continue;
        }
        if (i + 1 == s.size()) break;  // a lone escape at the end
        const int next = s[++i];
        const std::string e = telvane::test::gsm7_extension(next);
        // A code with no extension character falls back to its basic one, and a doubled escape
        // reads as one space. Either way the second septet is used up.
        out += !e.empty() ? e : next == 0x1B ? " " : telvane::test::gsm7_chars()[next];
    }
    return out;
}

Plain read_plain(const std::string &hex) {
    Plain p;
    std::size_t k = 0;
    auto next = [&](int &v) {
        v = octet_at(hex, k++);
        return v >= 0;
    };
    int v = 0, smsc = 0;
    // The service centre address is only skipped, but its octets must all be present and valid
    // hex.
    if (!next(smsc) || smsc > 12) return p;
    for (int i = 0; i < smsc; ++i)
        if (!next(v)) return p;
    int first = 0;
    if (!next(first)) return p;
    // The low two bits give the message type. Reports and submits return at once, so one that is
    // cut short after this octet still keeps its kind.
    if ((first & 3) == 2) return p.kind = PduKind::report, p;
    if ((first & 3) == 1) return p.kind = PduKind::submit, p;
    int digits = 0, type = 0;
    if (!next(digits) || !next(type)) return p;
    // The length counts digits, two to an octet, rounded up: 11 digits take 6 octets. More than 20
    // digits make the PDU bad.
    const int addr_octets = (digits + 1) / 2;
    if (addr_octets > 10) return p;
    std::vector<int> addr;
    for (int i = 0; i < addr_octets; ++i) {
        if (!next(v)) return p;
        addr.push_back(v);
    }
    if ((type >> 4 & 7) == 5) {
        // For a name the length still counts half octets, so 7 of them are 28 bits, or 4 septets.
        std::vector<int> s = septets_of(addr, digits * 4 / 7);
        if (s.size() > 12) s.resize(12);  // the field's room in characters
        p.sender = gsm_text(s);
    } else {
        if ((type >> 4 & 7) == 1) p.sender = "+";
        for (int i = 0; i < digits; ++i) {
            // The low half comes first: octet 0x19 reads as "91". A half of 15 is filler and ends
            // the number, which also keeps the index within the 15 characters below.
            const int d = i % 2 == 0 ? addr[i / 2] & 15 : addr[i / 2] >> 4;
            if (d == 15) break;
            p.sender += "0123456789*#abc"[d];
        }
    }
    if (!next(p.pid) || !next(p.dcs)) return p;
    int ts[7];
    for (int &t : ts)
        if (!next(t)) return p;
    char buf[40];
    const char *hexd = "0123456789ABCDEF";
    std::string d;
    // Swaps the halves of each octet, so 0x42 becomes "24". Hex digits are kept, so a value that
    // is not decimal shows up in the text and does not make the PDU bad.
    for (int i = 0; i < 6; ++i) d += std::string(1, hexd[ts[i] & 15]) + hexd[ts[i] >> 4];
    // The zone has its tens in the low three bits, the sign in bit 3 and the units in the high
    // half: 0x23 gives +32, 0x2B gives -32.
    std::snprintf(buf, sizeof buf, "%s/%s/%s,%s:%s:%s%c%02d", d.substr(0, 2).c_str(), d.substr(2, 2).c_str(),
                  d.substr(4, 2).c_str(), d.substr(6, 2).c_str(), d.substr(8, 2).c_str(), d.substr(10, 2).c_str(),
                  (ts[6] & 8) ? '-' : '+', ((ts[6] & 7) * 10 + (ts[6] >> 4)) % 100);
    p.timestamp = buf;
    int udl = 0;
    if (!next(udl)) return p;
    p.alphabet = plain_alphabet(p.dcs);
    const bool sep = p.alphabet == Alphabet::gsm7;
    // The length counts septets for the GSM alphabet and octets otherwise; 160 septets fill the
    // same 140 octets.
    if (udl > (sep ? 160 : 140)) return p;
    std::vector<int> ud;
    // Rounds up to whole octets: 9 septets are 63 bits and take 8 octets.
    const int ud_len = sep ? (udl * 7 + 7) / 8 : udl;
    for (int i = 0; i < ud_len; ++i) {
        if (!next(v)) return p;
        ud.push_back(v);
    }
    int header = 0;
    if (first & 0x40) {
        if (ud.empty()) return p;
        // The first octet counts the header without itself, hence the one added.
        header = ud[0] + 1;
        if (header > ud_len) return p;
        int i = 1;
        while (i < header) {
            // The first test must come before ud[i + 1] is used. An element that would run past
            // the header makes the whole PDU bad.
            if (i + 2 > header || i + 2 + ud[i + 1] > header) return p;
            const int iei = ud[i], len = ud[i + 1];
            // Only the exact length is accepted; elements of another length are stepped over. If
            // several fit, the last one wins. For example 05 00 03 2A 02 01 gives reference 42,
            // count 2, part 1.
            if (iei == 0 && len == 3) {
                p.concat = true, p.ref16 = false, p.ref = ud[i + 2], p.count = ud[i + 3], p.seq = ud[i + 4];
            } else if (iei == 8 && len == 4) {
                p.concat = true, p.ref16 = true, p.ref = ud[i + 2] * 256 + ud[i + 3];
                p.count = ud[i + 4], p.seq = ud[i + 5];
            }
            i += 2 + len;
        }
    }
    if (sep) {
        // Text starts at the next septet boundary after the header: 6 octets are 48 bits, so 7
        // septets are skipped and the last bit is fill.
        const int skip = (header * 8 + 6) / 7;
        // A header can fit in the octets and still pass the septet count: with a length of 6 the
        // data takes 6 octets, but a 6-octet header needs 7 septets.
        if (skip > udl) return p;
        // Unpacked from the start of the user data, header included, because the septet positions
        // count from there.
        const std::vector<int> s = septets_of(ud, static_cast<std::size_t>(udl));
        for (int i = skip; i < udl; ++i) p.units.push_back(static_cast<std::uint16_t>(s[i]));
    } else if (p.alphabet == Alphabet::ucs2) {
        // An odd octet at the end makes no unit and is dropped.
        for (int i = header; i + 1 < ud_len; i += 2) p.units.push_back(static_cast<std::uint16_t>(ud[i] << 8 | ud[i + 1]));
    } else {
        for (int i = header; i < ud_len; ++i) p.units.push_back(static_cast<std::uint16_t>(ud[i]));
    }
    // Set only after every field has been read, so each earlier return without a kind leaves it
    // bad.
    p.kind = PduKind::deliver;
    return p;
}

std::string plain_text(Alphabet a, const std::vector<std::uint16_t> &u) {
    std::string out;
    if (a == Alphabet::gsm7) return gsm_text(std::vector<int>(u.begin(), u.end()));
    if (a == Alphabet::octets) {
        for (auto b : u) out += std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
        return out;
    }
    for (std::size_t i = 0; i < u.size(); ++i) {
        const unsigned c = u[i];
        // A high and a low surrogate make one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600. A surrogate without its partner becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            telvane::test::append_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
            ++i;
        } else {
            telvane::test::append_utf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
        }
    }
    return out;
}

std::string joined(Alphabet a, const std::vector<std::uint16_t> &u, std::size_t cut) {
    // Room for four bytes for each of at most 160 units, plus the terminator, so the joiner must
    // not report a cut text. The buffer is reused by the next call, which is why the result is
    // returned as a copy.
    static char buf[4 * 160 + 1];
    telvane::pdu::Utf8Joiner j(buf, sizeof buf);
    // The cut may fall between an escape and its character or inside a surrogate pair; the joiner
    // has to carry the half over to the second append. cut must not exceed u.size().
    j.append(a, u.data(), cut);
    j.append(a, u.data() + cut, u.size() - cut);
    const std::size_t n = j.finish();
    FUZZ_CHECK(!j.cut());
    return std::string(buf, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const bool raw = (data[0] & 1) != 0;
    // Reduced later modulo the number of units plus one, so it covers both ends: with 10 units,
    // 255 gives a cut after 2.
    const std::size_t cut_at = data[1];
    std::string hex;
    for (std::size_t i = 2; i < size; ++i) {
        if (raw) {
            hex += static_cast<char>(data[i]);
        } else {
            hex += "0123456789ABCDEF"[data[i] >> 4];
            hex += "0123456789ABCDEF"[data[i] & 15];
        }
    }
    const Plain want = read_plain(hex);
    // The decoder reads only the hex it is given: a copy of exactly its size.
    std::unique_ptr<char[]> in(new char[hex.size() == 0 ? 1 : hex.size()]);
    std::memcpy(in.get(), hex.data(), hex.size());
    telvane::pdu::ReceivedPart got;
    const PduKind kind = telvane::pdu::decode_received(in.get(), hex.size(), got);
    FUZZ_CHECK(kind == want.kind);
    if (kind != PduKind::deliver) return 0;
    FUZZ_CHECK(got.sender == want.sender);
    FUZZ_CHECK(got.timestamp == want.timestamp);
    FUZZ_CHECK(got.pid == want.pid && got.dcs == want.dcs && got.alphabet == want.alphabet);
    FUZZ_CHECK(got.concat == want.concat);
    // Without a concatenation element these fields have no expected value, so they are compared
    // only when one was found.
    if (want.concat)
        FUZZ_CHECK(got.ref16 == want.ref16 && got.ref == want.ref && got.count == want.count && got.seq == want.seq);
    FUZZ_CHECK(std::vector<std::uint16_t>(got.units, got.units + got.n) == want.units);
    const std::string text = plain_text(want.alphabet, want.units);
    // A cut of 0 makes the first append empty and passes the units whole in the second.
    FUZZ_CHECK(joined(got.alphabet, want.units, 0) == text);
    // Cut between two parts anywhere: the same text.
    FUZZ_CHECK(joined(got.alphabet, want.units, cut_at % (want.units.size() + 1)) == text);
    return 0;
}
