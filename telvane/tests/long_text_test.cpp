// Long texts: the plan (alphabet, parts, sizes) and the PDUs of every part,
// read back with the tests' own decoder and put together into the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_text.hpp"
#include "long_text_reader.hpp"
#include "pdu/long_text.hpp"

namespace telvane::pdu {
namespace {

using test::kEuro;
using test::kExtensions;
using test::kGrin;
using test::kZhong;
using test::read_submit;
using test::ReadSubmit;


// The count is in copies of s, not bytes: repeat(kZhong, 70) gives 70 UTF-16 units but 210 bytes,
// which matters wherever a test states byte offsets.
std::string repeat(const std::string &s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Builds every part, reads each back and checks it against the plan; the
// texts put together must give the original.
void check_round_trip(const std::string &text, const LongPlan &plan, bool srr = false, std::uint16_t ref = 0x5A) {
    // A failed ASSERT here returns from this helper only; the calling test goes on with its next
    // case.
    ASSERT_EQ(plan.error, PlanError::none);
    ASSERT_GE(plan.parts, 1u);
    // This bound comes before the loop because plan.size[i] and plan.begin[i + 1] are read for
    // each part.
    ASSERT_LE(plan.parts, kMaxLongParts);
    std::string joined;
    for (std::size_t i = 0; i < plan.parts; ++i) {
        char buf[kLongPduSize];
        // Each part gets a fresh buffer and writer, so w.octets() counts this PDU alone.
        HexWriter w(buf, sizeof buf);
        LongSubmit how;
        how.smsc = "+8613800100500";
        how.destination = "8613912345678";
        how.reference = ref;
        how.status_report = srr;
        std::size_t tpdu = 0;
        ASSERT_EQ(build_long_submit(w, text.c_str(), plan, i, how, &tpdu), SubmitError::none) << "part " << i;
        // The service-centre field is 9 octets here: its length, the type and 7 octets for 13
        // digits. The reported TPDU length leaves it out.
        EXPECT_EQ(tpdu, w.octets() - 9);
        // This is a ceiling, not the expected length: with a 13-digit destination a full part
        // takes 15 octets before the user data and 140 of it, 155 in all.
        EXPECT_LE(tpdu, 164u);
        ReadSubmit r = read_submit(buf);
        ASSERT_TRUE(r.ok) << r.why << " in " << buf;
        // The number is given without a plus and comes back with one, since the reader adds it for
        // type 0x91. The short number 10086 in the tests below is expected with type 81 instead.
        EXPECT_EQ(r.destination, "+8613912345678");
        EXPECT_EQ((r.first_octet & 0x20) != 0, srr);
        EXPECT_EQ(r.dcs, plan.encoding == LongEncoding::gsm7 ? 0x00u : 0x08u);
        // Both sides count an extension character as two septets and a surrogate pair as two
        // units, so this is not a count of characters.
        EXPECT_EQ(r.size, plan.size[i]);
        if (plan.parts == 1) {
            // A single part must not set the header flag (0x40). Without a header it has the full
            // 160 septets or 70 units, so its limit is not part_room(plan).
            EXPECT_EQ(r.first_octet & 0x40, 0u);
            EXPECT_LE(r.size, plan.encoding == LongEncoding::gsm7 ? kSeptetsSingle : kUnitsSingle);
        } else {
            ASSERT_TRUE(r.has_concat);
            EXPECT_EQ(r.ref16, plan.ref16);
            // The reader leaves out the header's length octet: element id, element length,
            // reference, count and sequence make 5, and a two-octet reference makes 6.
            EXPECT_EQ(r.header.size(), plan.ref16 ? 6u : 5u);
            EXPECT_EQ(r.reference, ref);
            EXPECT_EQ(r.count, plan.parts);
            // Sequence numbers on the air start at 1, part indexes at 0.
            EXPECT_EQ(r.seq, i + 1);
            EXPECT_LE(r.size, part_room(plan));
        }
        // plan.begin holds byte offsets into the UTF-8 text, and the entry after the last part is
        // the end of the text. Comparing part by part shows which cut is wrong, and a cut inside a
        // character fails here or earlier in the reader.
        EXPECT_EQ(r.text, text.substr(plan.begin[i], plan.begin[i + 1] - plan.begin[i]));
        joined += r.text;
    }
    // The parts matched their own slices above; this shows that the slices also cover the text
    // from its first byte to its last, with no gap or overlap.
    EXPECT_EQ(joined, text);
}

struct PlanCase {
    const char *name;
    std::string text;
    LongEncoding encoding;
    // One entry per part, in septets or UTF-16 units, so the vector's length is also the expected
    // number of parts.
    std::vector<unsigned> sizes;
};

TEST(LongText, PlansTable) {
    // These plans use the 8-bit reference. Its header is 6 octets, 48 bits, which take 7 septets,
    // so a part holds 160 - 7 = 153 septets or (140 - 6) / 2 = 67 units. The euro counts as two
    // septets: after 159 letters the total is 161, one too many for a single PDU, and the split is
    // 153 + 8. An emoji counts as two units: after 69 characters the total is 71, split 67 + 4.
    const PlanCase cases[] = {
        {"ascii", "Hello", LongEncoding::gsm7, {5}},
        {"gsm letters", "\xC3\xA9t\xC3\xA9 \xCE\x94 \xC2\xA3 @ \xC3\xA0", LongEncoding::gsm7, {11}},
        {"one full 7-bit", repeat("a", 160), LongEncoding::gsm7, {160}},
        {"one over 7-bit", repeat("a", 161), LongEncoding::gsm7, {153, 8}},
        {"two full 7-bit parts", repeat("a", 306), LongEncoding::gsm7, {153, 153}},
        {"one over two parts", repeat("a", 307), LongEncoding::gsm7, {153, 153, 1}},
        {"euro fills the single", repeat("a", 158) + kEuro, LongEncoding::gsm7, {160}},
        {"euro one over the single", repeat("a", 159) + kEuro, LongEncoding::gsm7, {153, 8}},
        {"sixteen full parts", repeat("a", 16 * 153), LongEncoding::gsm7, std::vector<unsigned>(16, 153)},
        {"chinese", kZhong, LongEncoding::ucs2, {1}},
        {"one full UCS-2", repeat(kZhong, 70), LongEncoding::ucs2, {70}},
        {"one over UCS-2", repeat(kZhong, 71), LongEncoding::ucs2, {67, 4}},
        {"two full UCS-2 parts", repeat(kZhong, 134), LongEncoding::ucs2, {67, 67}},
        {"mixed", "abc" + kZhong + kEuro + "[x]", LongEncoding::ucs2, {8}},
        {"a tab has no 7-bit code", "a\tb", LongEncoding::ucs2, {3}},
        {"U+FFFF has no 7-bit code", "a\xEF\xBF\xBF" "b", LongEncoding::ucs2, {3}},
        {"U+FFFF after a full single", repeat("a", 160) + "\xEF\xBF\xBF", LongEncoding::ucs2, {67, 67, 27}},
        {"emoji", kGrin, LongEncoding::ucs2, {2}},
        {"emoji fills the single", repeat(kZhong, 68) + kGrin, LongEncoding::ucs2, {70}},
        {"emoji over the single", repeat(kZhong, 69) + kGrin, LongEncoding::ucs2, {67, 4}},
        {"sixteen full UCS-2 parts", repeat(kZhong, 16 * 67), LongEncoding::ucs2, std::vector<unsigned>(16, 67)},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        LongPlan plan;
        ASSERT_TRUE(plan_long_text(c.text.c_str(), plan));
        EXPECT_EQ(plan.encoding, c.encoding);
        // This has to stop the test on a mismatch, because the next loop indexes c.sizes by the
        // plan's part count.
        ASSERT_EQ(plan.parts, c.sizes.size());
        for (std::size_t i = 0; i < plan.parts; ++i) EXPECT_EQ(plan.size[i], c.sizes[i]) << "part " << i;
        EXPECT_EQ(plan.begin[0], 0u);
        EXPECT_EQ(plan.begin[plan.parts], c.text.size());
        check_round_trip(c.text, plan);
    }
}

// The 16-bit reference's header is one octet longer: 152 septets (no fill
// bits) or 66 units per part; a single part has no header and is unchanged.
TEST(LongText, PlansTable16BitReference) {
    // A part closes early when a two-septet or two-unit character does not fit. With 152 septets
    // of room, 151 letters leave one free, so the euro moves on: 151, then 2 + 20 = 22. In UCS-2,
    // 65 characters leave one of 66 units free, so the emoji moves on: 65, then 2 + 5 = 7.
    const PlanCase cases[] = {
        {"one full 7-bit", repeat("a", 160), LongEncoding::gsm7, {160}},
        {"one over 7-bit", repeat("a", 161), LongEncoding::gsm7, {152, 9}},
        {"two full 7-bit parts", repeat("a", 304), LongEncoding::gsm7, {152, 152}},
        {"one over two parts", repeat("a", 305), LongEncoding::gsm7, {152, 152, 1}},
        {"8-bit width is one more", repeat("a", 306), LongEncoding::gsm7, {152, 152, 2}},
        {"escape cannot straddle", repeat("a", 151) + kEuro + repeat("b", 20), LongEncoding::gsm7, {151, 22}},
        {"euro ends a full part", repeat("a", 150) + kEuro + repeat("b", 10), LongEncoding::gsm7, {152, 10}},
        {"sixteen full parts", repeat("a", 16 * 152), LongEncoding::gsm7, std::vector<unsigned>(16, 152)},
        {"one full UCS-2", repeat(kZhong, 70), LongEncoding::ucs2, {70}},
        {"one over UCS-2", repeat(kZhong, 71), LongEncoding::ucs2, {66, 5}},
        {"two full UCS-2 parts", repeat(kZhong, 132), LongEncoding::ucs2, {66, 66}},
        {"one over two UCS-2 parts", repeat(kZhong, 133), LongEncoding::ucs2, {66, 66, 1}},
        {"emoji cannot straddle", repeat(kZhong, 65) + kGrin + repeat(kZhong, 5), LongEncoding::ucs2, {65, 7}},
        {"emoji ends a full part", repeat(kZhong, 64) + kGrin + repeat(kZhong, 10), LongEncoding::ucs2, {66, 10}},
        {"sixteen full UCS-2 parts", repeat(kZhong, 16 * 66), LongEncoding::ucs2, std::vector<unsigned>(16, 66)},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        LongPlan plan;
        ASSERT_TRUE(plan_long_text(c.text.c_str(), plan, true));
        // The flag stays set even for the cases with a single part, which carry no header at all.
        EXPECT_TRUE(plan.ref16);
        EXPECT_EQ(plan.encoding, c.encoding);
        ASSERT_EQ(plan.parts, c.sizes.size());
        for (std::size_t i = 0; i < plan.parts; ++i) EXPECT_EQ(plan.size[i], c.sizes[i]) << "part " << i;
        EXPECT_EQ(plan.begin[plan.parts], c.text.size());
        // The references cover both ends of the range and the step from 0x00FF to 0x0100, where
        // the high octet comes into use. 0xA55A has two different octets, so a swapped order would
        // show. For a single part the helper does not compare the reference.
        for (std::uint16_t ref : {0x0000, 0x00FF, 0x0100, 0xA55A, 0xFFFF}) check_round_trip(c.text, plan, false, ref);
    }
    LongPlan plan;
    // Each text is one character past sixteen full parts. The same lengths would still fit with
    // the 8-bit reference, whose limits are 16 * 153 = 2448 septets and 16 * 67 = 1072 units.
    for (const std::string &text : {repeat("a", 16 * 152 + 1), repeat(kZhong, 16 * 66 + 1)}) {
        EXPECT_FALSE(plan_long_text(text.c_str(), plan, true));
        EXPECT_EQ(plan.error, PlanError::too_long);
    }
}

// Compares against literal octets, so that an error shared by the encoder and the tests' reader
// could not hide here.
TEST(LongText, Header16BitReferenceOctets) {
    struct Row {
        const char *name;
        std::string text;
        const char *user_data_start;  // TP-DCS onwards: DCS, VP, UDL, header, first text octet
    };
    const Row rows[] = {
        // 7-bit: UDL 8 + 152 septets, header 06 08 04 A5 5A 02 01, no fill
        // bits: the eighth octet holds 'a' (61) and the low bit of the next.
        {"7-bit", repeat("a", 200), "00A7A0060804A55A0201E1"},
        // UCS-2: UDL 7 + 132 octets, the first unit 4E2D.
        {"ucs2", repeat(kZhong, 80), "08A78B060804A55A02014E2D"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LongPlan plan;
        ASSERT_TRUE(plan_long_text(row.text.c_str(), plan, true));
        char buf[kLongPduSize];
        HexWriter w(buf, sizeof buf);
        LongSubmit how;
        how.destination = "10086";
        how.reference = 0xA55A;
        std::size_t tpdu = 0;
        ASSERT_EQ(build_long_submit(w, row.text.c_str(), plan, 0, how, &tpdu), SubmitError::none);
        // Empty service centre, UDHI + VPF relative, 5-digit number, PID.
        EXPECT_EQ(std::string(buf).substr(0, 18), "00510005810180F600");
        // The first 18 hex digits are the 9 octets before TP-DCS. Only as many digits as the row
        // gives are compared, which leaves out the rest of the text.
        EXPECT_EQ(std::string(buf).substr(18, std::strlen(row.user_data_start)), row.user_data_start);
        // The 11 octets are the first octet, message reference, address length, type, 3 for the
        // digits, PID, DCS, validity period and UDL. After a 7-octet header 133 octets remain; 66
        // units fill 132 of them, so a full UCS-2 part is one octet shorter than the 140 of the
        // 7-bit one.
        EXPECT_EQ(tpdu, 11u + 140u - (plan.encoding == LongEncoding::ucs2 ? 1u : 0u));
    }
    // An 8-bit header cannot carry a reference past 255.
    LongPlan plan;
    // The text must need two parts: 200 septets are over 160, so there is a header for the
    // reference to go into.
    const std::string text = repeat("a", 200);
    ASSERT_TRUE(plan_long_text(text.c_str(), plan));
    char buf[kLongPduSize];
    HexWriter w(buf, sizeof buf);
    LongSubmit how;
    how.destination = "10086";
    how.reference = 0x100;
    EXPECT_EQ(build_long_submit(w, text.c_str(), plan, 0, how, nullptr), SubmitError::user_data);
}

// The escape (0x1B) is no character's code: U+FFFF, which stands in its
// place in the alphabet's table, and U+001B have none.
TEST(LongText, Gsm7Codes) {
    struct Row {
        std::uint32_t cp;
        int code;
    };
    // An extension character's code is the escape in the high byte and its own code in the low
    // one: the euro is 0x1B65. Code 0 is a real character ('@'), so absence is told by -1, not by
    // zero.
    const Row rows[] = {
        {0x0040, 0x00}, {0x0041, 0x41}, {0x00E0, 0x7F}, {0x0394, 0x10}, {0x00C6, 0x1C},
        {0x20AC, 0x1B65}, {0x007B, 0x1B28}, {0x000C, 0x1B0A}, {0x0060, -1}, {0x001B, -1},
        {0xFFFF, -1}, {0xFFFE, -1}, {0x1F600, -1},
    };
    for (const Row &row : rows) EXPECT_EQ(gsm7_code(row.cp), row.code) << std::hex << row.cp;
}

// A text holding U+FFFF goes out in UCS-2, never as a bare escape.
TEST(LongText, NoncharacterFFFFGoesAsUcs2) {
    // The literal is split because 'b' is a hex digit: written together, it would be read as part
    // of the \xBF escape.
    const std::string text = "a\xEF\xBF\xBF" "b";
    LongPlan plan;
    ASSERT_TRUE(plan_long_text(text.c_str(), plan));
    EXPECT_EQ(plan.encoding, LongEncoding::ucs2);
    ASSERT_EQ(plan.parts, 1u);
    char16_t units[4] = {};
    ASSERT_EQ(part_units(text.c_str(), plan, 0, units, 4), 3u);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], char16_t{0xFFFF});
    EXPECT_EQ(units[2], u'b');
    std::uint8_t septets[8];
    // Asking for septets of a UCS-2 plan yields 0 and not a partial conversion.
    EXPECT_EQ(part_septets(text.c_str(), plan, 0, septets, sizeof septets), 0u);
    char buf[kLongPduSize];
    HexWriter w(buf, sizeof buf);
    LongSubmit how;
    how.destination = "10086";
    ASSERT_EQ(build_long_submit(w, text.c_str(), plan, 0, how, nullptr), SubmitError::none);
    // Empty service centre, SUBMIT, 5-digit number, PID, DCS UCS-2, VP, UDL 6.
    EXPECT_STREQ(buf, "00110005810180F60008A7060061FFFF0062");
    check_round_trip(text, plan);
}

TEST(LongText, ExtensionCharactersAtEveryBoundary) {
    for (bool ref16 : {false, true}) {
        for (const char *e : kExtensions) {
            // The three cuts put the character at 145 to 161, 296 to 312 and 446 to 462 septets.
            // These ranges hold the ends of the first three full parts for both header widths:
            // 153, 306 and 459, or 152, 304 and 456. The 200 letters that follow keep the text in
            // several parts.
            for (std::size_t before = 145; before <= 161; ++before) {
                for (std::size_t cut : {before, before + 153 - 2, before + 2 * 153 - 5}) {
                    const std::string text = repeat("a", cut) + e + repeat("b", 200) + e + "z";
                    SCOPED_TRACE(std::string("extension ") + e + " after " + std::to_string(cut) +
                                 (ref16 ? " (16-bit reference)" : ""));
                    LongPlan plan;
                    ASSERT_TRUE(plan_long_text(text.c_str(), plan, ref16));
                    EXPECT_EQ(plan.encoding, LongEncoding::gsm7);
                    // A part may be one septet short of its room when an escape pair was moved to
                    // the next one, so the check is an upper bound.
                    for (std::size_t i = 0; i < plan.parts; ++i) EXPECT_LE(plan.size[i], part_room(plan));
                    check_round_trip(text, plan);
                }
            }
        }
    }
    // The escape and its code never part: 152 septets leave no room for a pair.
    LongPlan plan;
    const std::string text = repeat("a", 152) + "{" + repeat("a", 100);
    ASSERT_TRUE(plan_long_text(text.c_str(), plan));
    // One septet of 153 is left and "{" needs two, so it opens the second part. The offset below
    // is also 152 because each letter before it is one byte and one septet.
    EXPECT_EQ(plan.size[0], 152u);
    EXPECT_EQ(plan.begin[1], 152u);
}

TEST(LongText, EmojiAtEveryBoundary) {
    for (bool ref16 : {false, true}) {
        // Both fillers take one unit per character, but one byte against three, so the same cuts
        // fall at different byte offsets. The emoji forces UCS-2 even among plain letters.
        for (const std::string &filler : {std::string("a"), kZhong}) {
            for (std::size_t before = 60; before <= 72; ++before) {
                // The cuts cover 60 to 72, 126 to 138 and 193 to 205 units, around the part ends
                // at 67, 134 and 201, or 66, 132 and 198 with the 16-bit reference. A pair split
                // between parts would fail in the reader as a lone surrogate.
                for (std::size_t cut : {before, before + 66, before + 133}) {
                    const std::string text = repeat(filler, cut) + kGrin + repeat(filler, 80) + kGrin;
                    SCOPED_TRACE("emoji after " + std::to_string(cut) + (ref16 ? " (16-bit reference)" : ""));
                    LongPlan plan;
                    ASSERT_TRUE(plan_long_text(text.c_str(), plan, ref16));
                    EXPECT_EQ(plan.encoding, LongEncoding::ucs2);
                    check_round_trip(text, plan);
                }
            }
        }
    }
    LongPlan plan;
    const std::string text = repeat(kZhong, 66) + kGrin + repeat(kZhong, 10);
    ASSERT_TRUE(plan_long_text(text.c_str(), plan));
    // One unit of 67 is left, too few for the pair: the first part stops at 66 and the second
    // holds 2 + 10 = 12.
    EXPECT_EQ(plan.size[0], 66u);
    EXPECT_EQ(plan.size[1], 12u);
}

TEST(LongText, ThreeByteRunsOfEveryLead) {
    // E0 and ED leads have a narrower second byte than the others: runs of
    // them, alone and mixed, around the cuts of one and of three parts.
    struct Run {
        const char *name;
        std::string unit;  // repeated
    };
    const Run runs[] = {
        {"E0 lead (U+0905)", "\xE0\xA4\x85"},
        {"E0 lead, lowest (U+0800)", "\xE0\xA0\x80"},
        {"ED lead, last before the surrogates (U+D7FF)", "\xED\x9F\xBF"},
        {"EF lead (U+FF01)", "\xEF\xBC\x81"},
        {"mixed", "\xE0\xA4\x85\xED\x95\x9C\xE4\xB8\xAD\xEF\xBC\x81\xE1\x80\x80"},
    };
    for (const Run &r : runs) {
        // The trailing "x" adds one unit: 70 copies of a single character make 71 units, just over
        // one part, and 134 make 135, just over two. The mixed unit is five characters long, so 13
        // and 14 copies give it 66 and 71 units.
        for (std::size_t n : {1, 4, 13, 14, 66, 67, 70, 71, 134, 135}) {
            const std::string text = repeat(r.unit, n) + "x";
            SCOPED_TRACE(std::string(r.name) + " x" + std::to_string(n));
            LongPlan plan;
            ASSERT_TRUE(plan_long_text(text.c_str(), plan));
            EXPECT_EQ(plan.encoding, LongEncoding::ucs2);
            check_round_trip(text, plan);
        }
    }
}

TEST(LongText, RefusesTooLong) {
    LongPlan plan;
    // Some of these are under the plain total but over it once pairs are kept whole. A 153-septet
    // part holds 76 euros, so 1217 of them need a seventeenth part although their 2434 septets are
    // below 2448; a 67-unit part likewise holds 33 emoji. The last text runs past kMaxLongBytes,
    // and there the length is reported even though its final byte is not valid UTF-8.
    for (const std::string &text : {repeat("a", 16 * 153 + 1), repeat(kEuro, 16 * 76 + 1), repeat(kZhong, 16 * 67 + 1),
                                    repeat(kGrin, 16 * 33 + 1), repeat("a", kMaxLongBytes + 5),
                                    repeat("a", 16 * 153) + kZhong, repeat("a", kMaxLongBytes) + "\xFF"}) {
        EXPECT_FALSE(plan_long_text(text.c_str(), plan));
        EXPECT_EQ(plan.error, PlanError::too_long);
        EXPECT_EQ(plan.parts, 0u);
        // A text refused for its length leaves length at zero, unlike one with bad UTF-8, where
        // the next test expects the full byte count.
        EXPECT_EQ(plan.length, 0u);
    }
}

TEST(LongText, RefusesBadUtf8AndEmpty) {
    struct Bad {
        const char *text;
        // Byte offset of the start of the bad sequence, not of the byte that breaks it:
        // "abc\xE4\xBDz" gives 3, although the 'z' is at 5.
        std::size_t offset;
    };
    const Bad bad[] = {
        {"\xC0\x80", 0},              // overlong NUL
        {"ab\xC1\xBF", 2},            // overlong
        {"\xE0\x80\xAF", 0},          // overlong three-byte
        {"x\xED\xA0\x80", 1},         // a surrogate code point
        {"\xF4\x90\x80\x80", 0},      // past U+10FFFF
        {"abc\xE4\xBD", 3},           // cut at the end
        {"abc\xE4\xBDz", 3},          // cut in the middle
        {"\x80", 0},                  // a lone continuation byte
        {"ok \xFF", 3},
        {"\xF8\x88\x80\x80\x80", 0},  // five-byte form
        {"abc\xF0\x9F\x98", 3},        // a four-byte form cut at the end
        {"\xF0\x8F\xBF\xBF", 0},      // overlong four-byte
        {"\xED\xBF\xBF", 0},           // the last surrogate
        {"a{b\x80", 3},                // after an extension character
        {"ab\xE4\xB8\xAD" "cd\xFF", 7},  // after a character without a 7-bit code
        {"a\xFF" "b\xE4\xB8\xAD", 1},     // before one
    };
    for (const Bad &b : bad) {
        LongPlan plan;
        EXPECT_FALSE(plan_long_text(b.text, plan)) << b.text;
        EXPECT_EQ(plan.error, PlanError::bad_utf8);
        EXPECT_EQ(plan.bad_offset, b.offset);
        EXPECT_EQ(plan.parts, 0u);
        EXPECT_EQ(plan.length, std::strlen(b.text));
    }
    // Past the cut of a long text, and past the sixteenth part: a bad
    // sequence anywhere is reported before the length.
    struct LongBad {
        std::string text;
        std::size_t offset;
    };
    // Offsets stay in bytes whatever the encoding: 200 letters and one three-byte character put
    // the bad sequence at 203. In the last group the run before it grows by one character per row,
    // from 8 to 13, so the bad sequence falls on each position modulo four.
    const LongBad long_bad[] = {
        {repeat("a", 200) + kZhong + "\xC0\xAF", 203},
        {repeat("a", 400) + "\xE4\xB8", 400},
        {repeat("a", 16 * 153 + 1) + "\xFF", 16 * 153 + 1},
        {repeat(kZhong, 16 * 67 + 1) + "x\x80", 3 * (16 * 67 + 1) + 1},
        {repeat(kEuro, 16 * 76 + 1) + kZhong + "\xF5", 3 * (16 * 76 + 2)},
        // Inside runs of three-byte characters, at each place among four.
        {repeat(kZhong, 8) + "\xE0\x9F\xBF" + repeat(kZhong, 8), 24},  // overlong
        {repeat(kZhong, 9) + "\xED\xA0\x80" + repeat(kZhong, 8), 27},  // a surrogate
        {repeat(kZhong, 10) + "\xE4\x41\x80" + repeat(kZhong, 8), 30},
        {repeat(kZhong, 11) + "\xE4\xB8\xC0" + repeat(kZhong, 8), 33},
        {repeat("\xE0\xA4\x85", 12) + "\xE0\x80\x80" + repeat(kZhong, 8), 36},
        {repeat("\xED\x95\x9C", 13) + "\xED\xBF\xBF" + repeat(kZhong, 8), 39},
    };
    for (const LongBad &b : long_bad) {
        LongPlan plan;
        EXPECT_FALSE(plan_long_text(b.text.c_str(), plan));
        EXPECT_EQ(plan.error, PlanError::bad_utf8);
        EXPECT_EQ(plan.bad_offset, b.offset);
        EXPECT_EQ(plan.parts, 0u);
    }
    // A null pointer is treated as an empty text, with the same error.
    LongPlan plan;
    EXPECT_FALSE(plan_long_text("", plan));
    EXPECT_EQ(plan.error, PlanError::empty);
    EXPECT_FALSE(plan_long_text(nullptr, plan));
    EXPECT_EQ(plan.error, PlanError::empty);
}

TEST(LongText, StatusReportAndHeaderOctets) {
    LongPlan plan;
    const std::string text = repeat("a", 200);
    ASSERT_TRUE(plan_long_text(text.c_str(), plan));
    // 0xFF is the largest reference that the 8-bit header can carry.
    check_round_trip(text, plan, true, 0xFF);
    char buf[kLongPduSize];
    HexWriter w(buf, sizeof buf);
    LongSubmit how;
    how.destination = "10086";
    how.reference = 0x2A;
    how.status_report = true;
    std::size_t tpdu = 0;
    // Part index 1 is the second part, hence the sequence 02, and it holds the 200 - 153 = 47
    // remaining septets. The 6-octet header ends at bit 48 and the text starts at bit 49, so the
    // first 'a' is shifted by one fill bit: 0x61 << 1 = 0xC2.
    ASSERT_EQ(build_long_submit(w, text.c_str(), plan, 1, how, &tpdu), SubmitError::none);
    // Empty service centre, UDHI + SRR + VPF relative, 5-digit unknown-type
    // number, 7-bit, 24 hours, UDL 7 + 47, header 05 00 03 2A 02 02.
    EXPECT_EQ(std::string(buf).substr(0, 38), "00710005810180F60000A7360500032A0202C2");
    // An empty service centre is still one octet, 00, so only 1 is taken off here, against 9 in
    // check_round_trip.
    EXPECT_EQ(tpdu, w.octets() - 1);
}

TEST(LongText, RefusesBadNumbersAndSmsc) {
    LongPlan plan;
    ASSERT_TRUE(plan_long_text("hi", plan));
    char buf[kLongPduSize];
    LongSubmit how;
    how.destination = "12a";
    HexWriter w(buf, sizeof buf);
    // Each call below has one thing wrong, and what the previous call tripped on is put right
    // first, so the error returned belongs to the field being tested. The writer is reused after
    // each refusal.
    EXPECT_EQ(build_long_submit(w, "hi", plan, 0, how, nullptr), SubmitError::destination);
    how.destination = "10086";
    how.smsc = "1234567890123456";
    EXPECT_EQ(build_long_submit(w, "hi", plan, 0, how, nullptr), SubmitError::smsc);
    how.smsc = "";
    // The plan for "hi" has one part, so index 1 is past its end.
    EXPECT_EQ(build_long_submit(w, "hi", plan, 1, how, nullptr), SubmitError::user_data);
    // The whole PDU for "hi" is 14 octets, 28 hex digits, which cannot fit in 20 characters.
    char small[20];
    HexWriter tight(small, sizeof small);
    EXPECT_EQ(build_long_submit(tight, "hi", plan, 0, how, nullptr), SubmitError::space);
}

// A plan that claims more parts than a plan can hold (only a caller's
// hand-made one can): refused, nothing read past the plan's arrays.
TEST(LongText, PlanBeyondSixteenPartsIsRefused) {
    const std::string text = repeat("a", 17 * 153);
    LongPlan plan;
    // With parts set to 17, index 16 is below plan.parts, so a check against plan.parts alone
    // would let it through; the limit kMaxLongParts has to be checked as well.
    plan.parts = kMaxLongParts + 1;
    plan.length = text.size();
    for (LongEncoding encoding : {LongEncoding::gsm7, LongEncoding::ucs2}) {
        plan.encoding = encoding;
        std::uint8_t septets[kSeptetsSingle];
        char16_t units[kUnitsSingle];
        char buf[kLongPduSize];
        HexWriter w(buf, sizeof buf);
        LongSubmit how;
        how.destination = "10086";
        EXPECT_EQ(part_septets(text.c_str(), plan, kMaxLongParts, septets, kSeptetsSingle), 0u);
        EXPECT_EQ(part_units(text.c_str(), plan, kMaxLongParts, units, kUnitsSingle), 0u);
        EXPECT_EQ(build_long_submit(w, text.c_str(), plan, kMaxLongParts, how, nullptr), SubmitError::user_data);
        // Index 0 is within the arrays, yet the build is refused too, because the part count
        // itself is out of range.
        EXPECT_EQ(build_long_submit(w, text.c_str(), plan, 0, how, nullptr), SubmitError::user_data);
    }
}

TEST(LongText, EveryGsmCharacterRoundTrips) {
    std::string all;
    for (unsigned c = 0; c < 128; ++c)
        if (c != 0x1B) all += test::gsm7_chars()[c];
    for (const char *e : kExtensions) all += e;
    LongPlan plan;
    ASSERT_TRUE(plan_long_text(all.c_str(), plan));
    EXPECT_EQ(plan.encoding, LongEncoding::gsm7);
    EXPECT_EQ(plan.parts, 1u);
    // 127 characters take one septet each and the extension characters 20 in all, two each. The
    // sum of 147 is below 160, so one part holds the whole alphabet.
    EXPECT_EQ(plan.size[0], 127u + 20u);
    check_round_trip(all, plan);
}

}  // namespace
}  // namespace telvane::pdu
