// Long texts: any bytes as a text through the planner and the SMS-SUBMIT
// builder of every part, against a plain reading of the rules: UTF-8 by the
// table of well-formed byte sequences, the alphabet by the tests' own GSM
// table, parts cut greedily between characters (160/70 alone, 153/67 with a
// header, 152/66 with the 16-bit reference's header, at most 16), and every
// PDU decoded back by the tests' own reader.
//
// Input: a flag byte (bit 0: status report, bit 1: service centre, bit 2:
// international destination, bit 3: 16-bit reference), the reference, the
// room of a tight output buffer, then the text (NUL bytes dropped).
#include <cstdint>
#include <string>
#include <vector>

#include "../../telvane/tests/long_text_reader.hpp"
#include "fuzz_support.hpp"
#include "pdu/long_text.hpp"

namespace {

using telvane::pdu::LongEncoding;
using telvane::pdu::LongPlan;
using telvane::pdu::PlanError;

struct Char {
    std::size_t at, bytes;
    std::uint32_t cp;
    std::string utf8;
};

// Length of the well-formed sequence at s[i], 0 when there is none.
std::size_t well_formed(const std::string &s, std::size_t i) {
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
        if (i + k >= s.size()) return false;
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        return b >= lo && b <= hi;
    };
    const unsigned b = static_cast<unsigned char>(s[i]);
    if (b <= 0x7F) return 1;
    if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

std::uint32_t code_point(const std::string &u) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(u[k])); };
    switch (u.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// Septets of a character in the default alphabet: 1, 2 (extension), 0 none.
int septets(const std::string &u) {
    const auto &table = telvane::test::gsm7_chars();
    for (unsigned c = 0; c < 128; ++c)
        if (c != 0x1B && table[c] == u) return 1;
    for (unsigned c = 0; c < 128; ++c)
        if (telvane::test::gsm7_extension(c) == u) return 2;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint8_t reference = in.byte();
    const std::size_t room = in.byte() * 2u;
    const std::string text = fuzz::no_nul(in.rest());

    const bool ref16 = (flags & 8) != 0;
    // A 16-bit reference from the byte and the flag byte's high bits.
    const unsigned ref = ref16 ? (reference * 257u) ^ (flags & 0xF0u) : reference;
    LongPlan plan;
    const bool planned = telvane::pdu::plan_long_text(text.c_str(), plan, ref16);

    if (text.empty()) {
        FUZZ_CHECK(!planned && plan.error == PlanError::empty);
        return 0;
    }
    if (text.size() > telvane::pdu::kMaxLongBytes) {
        FUZZ_CHECK(!planned && plan.error == PlanError::too_long);
        return 0;
    }
    std::vector<Char> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = well_formed(text, i);
        if (n == 0) {
            FUZZ_CHECK(!planned && plan.error == PlanError::bad_utf8 && plan.bad_offset == i && plan.parts == 0);
            return 0;
        }
        const std::string u = text.substr(i, n);
        chars.push_back({i, n, code_point(u), u});
        i += n;
    }

    // The alphabet, then the cut.
    bool gsm7 = true;
    for (const Char &c : chars) gsm7 = gsm7 && septets(c.utf8) > 0;
    auto width = [&](const Char &c) -> std::size_t {
        return gsm7 ? static_cast<std::size_t>(septets(c.utf8)) : c.cp > 0xFFFF ? 2 : 1;
    };
    std::size_t total = 0;
    for (const Char &c : chars) total += width(c);
    std::vector<std::size_t> sizes, begins;
    if (total <= (gsm7 ? 160u : 70u)) {
        sizes = {total};
        begins = {0};
    } else {
        const std::size_t per = gsm7 ? (ref16 ? 152 : 153) : (ref16 ? 66 : 67);
        begins = {0};
        sizes = {0};
        for (const Char &c : chars) {
            if (sizes.back() + width(c) > per) {
                sizes.push_back(0);
                begins.push_back(c.at);
            }
            sizes.back() += width(c);
        }
    }
    if (sizes.size() > 16) {
        FUZZ_CHECK(!planned && plan.error == PlanError::too_long && plan.parts == 0);
        return 0;
    }
    FUZZ_CHECK(planned && plan.error == PlanError::none);
    FUZZ_CHECK(plan.encoding == (gsm7 ? LongEncoding::gsm7 : LongEncoding::ucs2));
    FUZZ_CHECK(plan.parts == sizes.size());
    FUZZ_CHECK(plan.length == text.size());
    FUZZ_CHECK(plan.begin[plan.parts] == text.size());
    for (std::size_t i = 0; i < plan.parts; ++i) {
        FUZZ_CHECK(plan.size[i] == sizes[i]);
        FUZZ_CHECK(plan.begin[i] == begins[i]);
    }

    // Every part, read back.
    telvane::pdu::LongSubmit how;
    how.smsc = (flags & 2) ? "8613800100500" : "";
    how.destination = (flags & 4) ? "+8613912345678" : "10086";
    how.reference = static_cast<std::uint16_t>(ref);
    how.status_report = (flags & 1) != 0;
    std::string joined;
    for (std::size_t i = 0; i < plan.parts; ++i) {
        char buf[telvane::pdu::kLongPduSize];
        telvane::pdu::HexWriter w(buf, sizeof buf);
        std::size_t tpdu = 0;
        FUZZ_CHECK(build_long_submit(w, text.c_str(), plan, i, how, &tpdu) == telvane::pdu::SubmitError::none);
        FUZZ_CHECK(tpdu <= 164);
        const telvane::test::ReadSubmit r = telvane::test::read_submit(buf);
        FUZZ_CHECK(r.ok);
        FUZZ_CHECK(((r.first_octet & 0x20) != 0) == how.status_report);
        FUZZ_CHECK(r.dcs == (gsm7 ? 0x00u : 0x08u));
        FUZZ_CHECK(r.size == sizes[i]);
        const std::size_t end = i + 1 < plan.parts ? begins[i + 1] : text.size();
        FUZZ_CHECK(r.text == text.substr(begins[i], end - begins[i]));
        if (plan.parts == 1) {
            FUZZ_CHECK((r.first_octet & 0x40) == 0 && r.header.empty());
        } else {
            FUZZ_CHECK(r.has_concat && r.ref16 == ref16 && r.header.size() == (ref16 ? 6u : 5u));
            FUZZ_CHECK(r.reference == ref && r.count == plan.parts && r.seq == i + 1);
        }
        joined += r.text;

        // A tight buffer: the same PDU or a failure, never a byte past it.
        fuzz::Guarded tight(room);
        telvane::pdu::HexWriter t(tight.data(), tight.size());
        const telvane::pdu::SubmitError e = build_long_submit(t, text.c_str(), plan, i, how, nullptr);
        FUZZ_CHECK(tight.guards_intact());
        if (e == telvane::pdu::SubmitError::none)
            FUZZ_CHECK(std::string(tight.data()) == buf);
        else
            FUZZ_CHECK(e == telvane::pdu::SubmitError::space && std::string(buf).size() + 1 > room);
    }
    FUZZ_CHECK(joined == text);
    return 0;
}
