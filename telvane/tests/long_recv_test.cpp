// Long messages received: the part decoder, the reassembler listing after
// listing (what is handed over, which entries are deleted and when), and the
// dialogue on a scripted modem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "at/session.hpp"
#include "deliver_builder.hpp"
#include "fake_modem.hpp"
#include "io.hpp"
#include "long_recv.hpp"
#include "pdu/concat_decode.hpp"
#include "pdu/concat_reassemble.hpp"

namespace telvane::test {
namespace {

using pdu::Alphabet;
using pdu::PduKind;
using pdu::ReceivedPart;

// One joiner runs through all the parts, so an escape or high surrogate left at the end of a part
// can meet its second half in the next. With gaps set, gap() is called between parts, which ends
// that carry-over. The result is limited by the 1024-byte buffer.
std::string utf8_of(Alphabet a, const std::vector<std::vector<std::uint16_t>> &parts, bool gaps = false) {
    char buf[1024];
    pdu::Utf8Joiner j(buf, sizeof buf);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (gaps && i > 0) j.gap();
        j.append(a, parts[i].data(), parts[i].size());
    }
    // finish() runs before the string is built, so a high surrogate still waiting for its partner
    // is already written out as U+FFFD. The length it returns leaves out the terminator.
    return std::string(buf, j.finish());
}

// Sender, time stamp and coding keep the builder's defaults, which the plain_7bit case pins down.
// Cases that need raw septets or another coding pass an empty string and then set units and dcs
// themselves.
Deliver text7(const std::string &s, std::vector<std::uint8_t> udh = {}) {
    Deliver d;
    d.units = ascii_septets(s);
    d.udh = std::move(udh);
    return d;
}

// --- decoder -----------------------------------------------------------

struct DecodeCase {
    const char *name;
    Deliver in;
    const char *text;      // read alone, UTF-8
    // A null sender or timestamp means the case does not check that field.
    const char *sender;
    const char *timestamp;
    int concat;            // -1 none, else "ref"
    // Compared only when concat is not -1, as are seq and ref16.
    int count, seq;
    bool ref16;
};

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> c;
    c.push_back({"plain_7bit", text7("Hello"), "Hello", "+8613912345678", "24/01/05,12:34:53+00", -1, 0, 0, false});
    Deliver ext = text7("");
    // 0x1B takes the next septet from the extension table: 0x65 is the euro sign, 0x3C and 0x3E
    // are the square brackets, 0x2F is the backslash. Ten septets therefore give six characters.
    ext.units = {'a', 0x1B, 0x65, 'b', 0x1B, 0x3C, 0x1B, 0x3E, 0x1B, 0x2F};
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xAC escape. The same split appears wherever a hex digit follows an escape.
    c.push_back({"extension_table", ext, "a\xE2\x82\xAC" "b[]\\", "+8613912345678", nullptr, -1, 0, 0, false});
    Deliver greek = text7("");
    greek.units = {0x00, 0x10, 0x11, 0x02, 0x7F, 0x1B, 0x41};  // @ Δ _ $ à, escape before a code without extension
    c.push_back({"default_table", greek, "@\xCE\x94_$\xC3\xA0" "A", nullptr, nullptr, -1, 0, 0, false});
    // The header takes 6 octets with its length octet, 48 bits. Septets restart on a multiple of
    // 7, here 49, so one fill bit has to be skipped; without that every character would be
    // shifted.
    c.push_back({"concat8_fill_bit", text7("Hi there", concat8(7, 3, 2)), "Hi there", nullptr, nullptr, 7, 3, 2, false});
    // With a two-octet reference the header takes 7 octets, 56 bits, which is exactly 8 septets,
    // so there is no fill bit. The reference is above 255 to show that both octets are read.
    c.push_back({"concat16_no_fill", text7("Hi there", concat16(0x1234, 4, 4)), "Hi there", nullptr, nullptr, 0x1234,
                 4, 4, true});
    // The decoder has to step from element to element by their length octets, and a length of zero
    // must still move it on by two octets to reach what follows.
    std::vector<std::uint8_t> other = {0x24, 0x01, 0x01, 0x70, 0x00};  // national language, then an empty element
    auto with_concat = other;
    auto cc = concat8(9, 2, 1);
    with_concat.insert(with_concat.end(), cc.begin(), cc.end());
    c.push_back({"other_elements_skipped", text7("abc", with_concat), "abc", nullptr, nullptr, 9, 2, 1, false});
    // Without a concatenation element the part counts as a single message, yet the header octets
    // must still be kept out of the text.
    c.push_back({"other_elements_only", text7("abc", other), "abc", nullptr, nullptr, -1, 0, 0, false});
    Deliver ucs = text7("");
    ucs.dcs = 0x08;
    ucs.units = utf16(u"\u4F60\u597D");
    c.push_back({"ucs2", ucs, "\xE4\xBD\xA0\xE5\xA5\xBD", nullptr, nullptr, -1, 0, 0, false});
    Deliver emoji = ucs;
    // The copy keeps dcs 0x08. The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
    // bytes in UTF-8.
    emoji.units = {0xD83D, 0xDE00, 'x'};
    emoji.udh = concat8(1, 2, 1);
    c.push_back({"ucs2_surrogate_pair", emoji, "\xF0\x9F\x98\x80x", nullptr, nullptr, 1, 2, 1, false});
    Deliver lone = ucs;
    // A low surrogate with nothing before it and a high one with nothing after it each become
    // U+FFFD. The trailing one is settled only when the text is finished.
    lone.units = {0xDE00, 'y', 0xD83D};
    c.push_back({"ucs2_lone_surrogates", lone, "\xEF\xBF\xBDy\xEF\xBF\xBD", nullptr, nullptr, -1, 0, 0, false});
    Deliver bytes = text7("");
    bytes.dcs = 0x04;
    // 0x1B is here to show that 8-bit data knows no escape: it comes out as the digits 1B like any
    // other octet.
    bytes.units = {0x00, 0xAB, 0x1B, 0xFF};
    c.push_back({"octets_as_hex", bytes, "00AB1BFF", nullptr, nullptr, -1, 0, 0, false});
    Deliver f5 = bytes;
    f5.dcs = 0xF5;  // class 1, 8-bit
    c.push_back({"octets_f_group", f5, "00AB1BFF", nullptr, nullptr, -1, 0, 0, false});
    Deliver alnum = text7("ok");
    alnum.sender = "Bank24";
    // Type 0xD0 marks a name rather than a number, so the sender is read as text and gets no plus
    // sign.
    alnum.type = 0xD0;
    c.push_back({"alphanumeric_sender", alnum, "ok", "Bank24", nullptr, -1, 0, 0, false});
    Deliver national = text7("ok");
    national.sender = "10086";
    // A number that is not of the international type is shown without the plus sign that the
    // default sender gets.
    national.type = 0x81;
    c.push_back({"national_sender", national, "ok", "10086", nullptr, -1, 0, 0, false});
    Deliver west = text7("ok");
    // The digits are given in reading order. B is 8 + 3, so the sign is negative and the tens
    // digit is 3; with the 2 that makes 32 quarter hours, shown as -32.
    west.scts = "991231235959B2";  // 8 hours west: sign bit in the first digit
    c.push_back({"time_zone_west", west, "ok", nullptr, "99/12/31,23:59:59-32", -1, 0, 0, false});
    return c;
}

TEST(LongRecvDecode, Table) {
    for (const DecodeCase &c : decode_cases()) {
        SCOPED_TRACE(c.name);
        const std::string hex = build_deliver(c.in);
        ReceivedPart p;
        // An ASSERT here ends the whole table at the first part that does not decode, since the
        // fields compared below would mean nothing.
        ASSERT_EQ(pdu::decode_received(hex.data(), hex.size(), p), PduKind::deliver) << hex;
        EXPECT_EQ(utf8_of(p.alphabet, {std::vector<std::uint16_t>(p.units, p.units + p.n)}), c.text);
        if (c.sender != nullptr) {
            EXPECT_STREQ(p.sender, c.sender);
        }
        if (c.timestamp != nullptr) {
            EXPECT_STREQ(p.timestamp, c.timestamp);
        }
        EXPECT_EQ(p.concat, c.concat >= 0);
        if (c.concat >= 0) {
            EXPECT_EQ(p.ref, c.concat);
            EXPECT_EQ(p.count, c.count);
            EXPECT_EQ(p.seq, c.seq);
            EXPECT_EQ(p.ref16, c.ref16);
        }
    }
}

TEST(LongRecvDecode, KindsLeftAlone) {
    // SMS-STATUS-REPORT and SMS-SUBMIT entries are not read as messages.
    const char *report = "0006D60B911326880736F4111011719551401110117195714000";
    const char *submit = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
    ReceivedPart p;
    // The two low bits of the octet after the SMSC field tell the kinds apart: 0x06 ends in binary
    // 10, a status report, and 0x11 in 01, a submit. A deliver such as 0x04 ends in 00.
    EXPECT_EQ(pdu::decode_received(report, std::strlen(report), p), PduKind::report);
    EXPECT_EQ(pdu::decode_received(submit, std::strlen(submit), p), PduKind::submit);
}

// Most cases start from a well-formed PDU and spoil one spot, found by counting hex digits back
// from the end or by searching for the start of the header.
TEST(LongRecvDecode, MalformedTable) {
    const std::string good = build_deliver(text7("Hello", concat8(1, 2, 1)));
    std::string udl_over = build_deliver(text7("x"));
    // One septet packs into one octet, so the last four digits are the length and the data, and
    // the length starts at size - 4.
    udl_over.replace(udl_over.size() - 4, 2, "A1");  // 161 septets
    Deliver ucs = text7("");
    ucs.dcs = 0x08;
    ucs.units = utf16(u"ab");
    std::string ucs_over = build_deliver(ucs);
    // Two UCS-2 units are 8 hex digits, so the length octet begins 10 digits from the end.
    ucs_over.replace(ucs_over.size() - 10, 2, "8D");  // 141 octets
    std::string udh_over = build_deliver(text7("Hello", concat8(1, 2, 1)));
    // UDHL 0x05 -> 0x30: past the user data.
    udh_over.replace(udh_over.find("050003"), 2, "30");
    std::string ie_over = build_deliver(text7("Hello", concat8(1, 2, 1)));
    // The header has 5 octets. An element claiming 4 octets of data needs 6 with its own
    // identifier and length, one more than there are.
    ie_over.replace(ie_over.find("050003"), 6, "050004");  // element longer than its header
    // A digit that is not hex in each part of the user data.
    std::string header_not_hex = good;
    // Six digits match the search string, so offset 7 is the second digit of the reference octet.
    header_not_hex[good.find("050003") + 7] = 'G';
    const std::string septets_not_hex = good.substr(0, good.size() - 1) + "G";
    std::string ucs_odd_not_hex = build_deliver(ucs);
    ucs_odd_not_hex.replace(ucs_odd_not_hex.size() - 10, 2, "05");  // 5 octets: the last one alone
    ucs_odd_not_hex += "0G";
    Deliver eight = text7("");
    eight.dcs = 0x04;
    eight.units = {0x01, 0xFE, 0x7F};
    std::string eight_not_hex = build_deliver(eight);
    // The data ends in 01FE7F, and the third digit from the end is the E of the middle octet, so
    // the fault lies neither in the first nor in the last octet.
    eight_not_hex[eight_not_hex.size() - 3] = 'x';
    struct Bad {
        const char *name;
        std::string hex;
    } cases[] = {
        {"empty", ""},
        {"smsc_only", "00"},
        {"odd_digit", "0"},
        {"smsc_too_long", "0D91" + std::string(24, '1') + "04"},
        {"cut_in_user_data", good.substr(0, good.size() - 4)},
        {"cut_in_time_stamp", good.substr(0, 50)},
        {"not_hex", "00040D91683119325476F80000G2105021433500054"},
        {"sender_too_long", "00041591" + std::string(22, '1') + "0000421050214335000141"},
        {"septets_over_160", udl_over},
        {"octets_over_140", ucs_over},
        {"header_past_user_data", udh_over},
        {"element_past_header", ie_over},
        {"header_flag_without_data", "0044" + good.substr(20 + 2, 0) + "0D91683119325476F80000421050214335000000"},
        {"not_hex_in_header", header_not_hex},
        {"not_hex_in_septets", septets_not_hex},
        {"not_hex_in_odd_last_octet", ucs_odd_not_hex},
        {"not_hex_in_8bit_data", eight_not_hex},
    };
    // A part that does not decode leaves the record as it was.
    ReceivedPart before;
    // The record is filled from a real part, so that a failed decode which clears or overwrites a
    // field shows up as a difference.
    ASSERT_EQ(pdu::decode_received(good.data(), good.size(), before), PduKind::deliver);
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.name);
        ReceivedPart p = before;
        EXPECT_EQ(pdu::decode_received(c.hex.data(), c.hex.size(), p), PduKind::bad) << c.hex;
        // Comparing the bytes covers the whole record, including fields a later change may add.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

// A length of 5 octets holds two units and half of a third. The half is dropped without failing
// the part, but it must still be valid hex: the malformed table refuses the same PDU ending in 0G.
TEST(LongRecvDecode, OddLastUcs2OctetDropped) {
    Deliver ucs = text7("");
    ucs.dcs = 0x08;
    ucs.units = utf16(u"ab");
    std::string hex = build_deliver(ucs);
    hex.replace(hex.size() - 10, 2, "05");
    hex += "4F";
    ReceivedPart p;
    ASSERT_EQ(pdu::decode_received(hex.data(), hex.size(), p), PduKind::deliver);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(std::vector<std::uint16_t>(p.units, p.units + p.n), (std::vector<std::uint16_t>{'a', 'b'}));
}

struct JoinCase {
    const char *name;
    Alphabet a;
    std::vector<std::vector<std::uint16_t>> parts;
    bool gaps;
    const char *text;
};

// State left at the end of a part is used only if the next part follows directly. 0x1B then 0x65
// across a boundary is one euro sign; with a gap between them the escape is dropped and 0x65 is a
// plain "e", because the lost text lay in between.
TEST(LongRecvDecode, JoinTable) {
    const JoinCase cases[] = {
        {"escape_at_part_boundary", Alphabet::gsm7, {{'a', 0x1B}, {0x65, 'b'}}, false, "a\xE2\x82\xAC" "b"},
        {"escape_before_gap_dropped", Alphabet::gsm7, {{'a', 0x1B}, {0x65}}, true, "ae"},
        {"lone_escape_at_end", Alphabet::gsm7, {{'a', 0x1B}}, false, "a"},
        {"escape_escape_is_space", Alphabet::gsm7, {{0x1B, 0x1B, 'c'}}, false, " c"},
        {"surrogates_across_parts", Alphabet::ucs2, {{'a', 0xD83D}, {0xDE00, 'b'}}, false,
         "a\xF0\x9F\x98\x80" "b"},
        {"high_surrogate_before_gap", Alphabet::ucs2, {{0xD83D}, {0xDE00}}, true, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"octets", Alphabet::octets, {{0x01}, {0xFE}}, false, "01FE"},
    };
    for (const JoinCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_of(c.a, c.parts, c.gaps), c.text);
    }
}

// Every room from none to more than enough, the units cut between two parts
// everywhere: the text is the whole text's longest prefix of whole characters
// that fits with its terminator, cut() tells whether something was dropped,
// and nothing is written after the terminator.
TEST(LongRecvDecode, JoinerEveryRoomAndCut) {
    struct RoomCase {
        const char *name;
        Alphabet a;
        std::vector<std::uint16_t> units;
    };
    const RoomCase cases[] = {
        {"septets_two_byte_and_escapes", Alphabet::gsm7,
         {'a', 0x10, 0x1B, 0x65, 0x1B, 0x28, 0x1F, 0x1B, 0x1B, 'z', 0x1B, 0x65}},
        {"ucs2_mixed_and_surrogates", Alphabet::ucs2, {'a', 0xE9, 0x4F60, 0xD83D, 0xDE00, 0xDC00, 0xD83D, 'b', 0xD83D}},
        {"ucs2_high_before_bmp", Alphabet::ucs2, {0xD83D, 0x4F60, 0x4F60, 0xD83D, 0xD83D, 0x4F60}},
        {"octets", Alphabet::octets, {0x00, 0x7F, 0xFE, 0x1B}},
    };
    // This byte, the letter Z, occurs in none of the texts below, so a stray write of text or
    // terminator cannot pass for untouched memory.
    constexpr char kUnwritten = '\x5A';
    for (const RoomCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The text joined in one piece with ample room is the yardstick, so this test checks
        // cutting and splitting; what the characters should be is checked by the tables above.
        const std::string whole = utf8_of(c.a, {c.units});
        // Where characters end in the whole text (octets: every two hex digits).
        std::vector<std::size_t> ends{0};
        for (std::size_t i = 1; i <= whole.size(); ++i) {
            // A byte of the form 10xxxxxx continues a character, so a character ends before any
            // byte that is not one. For "a" and a two-byte letter, 61 CE 94, the ends are 1 and 3
            // but not 2. Hex digits are plain ASCII, so octets go by pairs instead.
            const bool boundary = c.a == Alphabet::octets ? i % 2 == 0
                                                          : i == whole.size() || (whole[i] & 0xC0) != 0x80;
            if (boundary) ends.push_back(i);
        }
        for (std::size_t cap = 0; cap <= whole.size() + 4; ++cap) {
            // The largest character end that leaves a byte for the terminator. For "a" plus a euro
            // sign the ends are 0, 1 and 4: room 4 gives 1, room 5 gives 4. Room 0 gives 0 with no
            // terminator at all.
            std::size_t want = 0;
            for (std::size_t e : ends)
                if (e + 1 <= cap) want = e;
            // Both limits are included, so the first or the second append can be empty and must
            // change nothing.
            for (std::size_t split = 0; split <= c.units.size(); ++split) {
                SCOPED_TRACE("room " + std::to_string(cap) + ", cut after unit " + std::to_string(split));
                // The eight bytes past the stated room catch writes beyond it.
                std::vector<char> buf(cap + 8, kUnwritten);
                pdu::Utf8Joiner j(buf.data(), cap);
                j.append(c.a, c.units.data(), split);
                j.append(c.a, c.units.data() + split, c.units.size() - split);
                ASSERT_EQ(j.finish(), want);
                EXPECT_EQ(j.cut(), want < whole.size());
                if (cap > 0) {
                    EXPECT_EQ(std::string(buf.data(), want), whole.substr(0, want));
                    EXPECT_EQ(buf[want], '\0');
                }
                // With no room even the first byte must stay untouched. Otherwise the check starts
                // right after the terminator, inside the room, so a character begun and then given
                // up may leave no bytes behind either.
                for (std::size_t i = cap == 0 ? 0 : want + 1; i < buf.size(); ++i) ASSERT_EQ(buf[i], kUnwritten) << i;
            }
        }
    }
}

// Two characters need 6 bytes and a terminator, one more than there is, so only the first stays.
// The "x" would still fit after it, but once a character is dropped nothing later may be added, or
// the text would have a hidden hole.
TEST(LongRecvDecode, JoinerCutsAtCharacterBoundary) {
    char buf[6];
    pdu::Utf8Joiner j(buf, sizeof buf);
    const std::uint16_t units[] = {0x4F60, 0x597D, 'x'};  // 3 + 3 + 1 bytes
    j.append(Alphabet::ucs2, units, 3);
    EXPECT_EQ(j.finish(), 3u);
    EXPECT_TRUE(j.cut());
    EXPECT_STREQ(buf, "\xE4\xBD\xA0");
}

// --- reassembler -------------------------------------------------------

struct Entry {
    int index;
    std::string hex;
};

// Plays the storage side of a delete. The index is noted before the answer is chosen, so refused
// requests are recorded as well.
class RecordingDeleter : public pdu::Reassembler::Deleter {
public:
    // Indexes whose deletion fails; the reassembler then has to remember that the entry is still
    // stored.
    std::set<int> refuse;
    std::vector<int> asked;
    bool remove(int index) override {
        asked.push_back(index);
        return refuse.count(index) == 0;
    }
};

// One message as a line: kind, parts received/announced, missing mask,
// flags, reference, sender, indexes, text.
std::string summary(const TelvaneLongMsg &m) {
    // Indexed directly by m.kind, so the order has to follow the values of the kind constants.
    static const char *kinds[] = {"complete", "incomplete", "undecodable"};
    std::string flags;
    // Position i names flag bit i. A new flag needs its name here and a higher limit in the loop
    // below.
    const char *names[] = {"ref16", "timed_out", "evicted", "collision", "bad_header", "mixed", "cut"};
    for (int i = 0; i < 7; ++i)
        if (m.flags & (1u << i)) flags += std::string(" ") + names[i];
    std::string idx;
    // One index for each announced part, in part order, with -1 where no stored entry can be
    // named. The second limit keeps the loop inside the array.
    for (int i = 0; i < m.parts && i < TELVANE_RECV_MAX_PARTS; ++i) idx += " " + std::to_string(m.storageIndex[i]);
    char head[160];
    std::snprintf(head, sizeof head, "%s %d/%d missing=%x ref=%d%s from=%s at=[%s] |", kinds[m.kind], m.received,
                  m.parts, m.missing, m.reference, flags.c_str(), m.sender, idx.c_str() + (idx.empty() ? 0 : 1));
    // Checked here so that every message a test summarises also has its length compared with its
    // text.
    EXPECT_EQ(static_cast<std::size_t>(m.length), std::strlen(m.text));
    return std::string(head) + m.text;
}

// One round of begin, listed for each entry, and finish. The scenarios fill the fields by
// position, so their order matters: a trailing "8, {4}" is a capacity and then the refused
// indexes.
struct Call {
    std::uint64_t now;
    std::vector<Entry> listing;
    std::vector<std::string> out;  // summaries
    std::vector<int> deleted;      // in any order
    std::size_t capacity = 8;
    std::set<int> refuse = {};
    // False reports a listing that broke off, where an index that was not seen may still be in
    // storage.
    bool complete = true;
};

struct Scenario {
    const char *name;
    // Zero leaves the reassembler's own default in force.
    std::uint64_t timeout;
    // Run in order on one reassembler, so sets and remembered entries carry over from call to
    // call.
    std::vector<Call> calls;
};

// The sender is given as bare digits and comes back with a plus sign in the summaries.
std::string part7(const std::string &text, int ref, int count, int seq, const std::string &sender = "8613912345678",
                  bool ref16 = false) {
    Deliver d = text7(text, ref16 ? concat16(ref, count, seq) : concat8(ref, count, seq));
    d.sender = sender;
    return build_deliver(d);
}

std::string single7(const std::string &text) { return build_deliver(text7(text)); }

std::vector<Scenario> scenarios() {
    const std::string a1 = part7("Hello ", 7, 2, 1), a2 = part7("world", 7, 2, 2);
    const std::string b1 = part7("one ", 7, 3, 1), b2 = part7("two ", 7, 3, 2), b3 = part7("three", 7, 3, 3);
    const std::string from = " from=+8613912345678";
    std::vector<Scenario> s;
    s.push_back({"in_order", 0, {{0, {{1, a1}, {2, a2}}, {"complete 2/2 missing=0 ref=7" + from + " at=[1 2] |Hello world"}, {1, 2}}}});
    // The indexes follow the part numbers, not the order of arrival: part 1 was stored at 5 and
    // part 2 at 4, hence [5 4].
    s.push_back({"reverse_order_over_two_calls", 0,
                 {{0, {{4, a2}}, {}, {}},
                  {10, {{4, a2}, {5, a1}}, {"complete 2/2 missing=0 ref=7" + from + " at=[5 4] |Hello world"}, {4, 5}}}});
    s.push_back({"any_order_three", 0,
                 {{0, {{1, b3}, {2, b1}, {3, b2}}, {"complete 3/3 missing=0 ref=7" + from + " at=[2 3 1] |one two three"},
                   {1, 2, 3}}}});
    // The limit is inclusive: nothing happens at 999 and the set goes at 1000. Bit n - 1 of the
    // mask stands for part n, so missing=2 is part 2. Listing the same entries again does not
    // restart the clock.
    s.push_back({"gap_until_time_out", 1000,
                 {{0, {{1, b1}, {3, b3}}, {}, {}},
                  {999, {{1, b1}, {3, b3}}, {}, {}},
                  {1000, {{1, b1}, {3, b3}},
                   {"incomplete 2/3 missing=2 ref=7 timed_out" + from + " at=[1 -1 3] |one three"}, {1, 3}}}});
    // The second part opens a new set at 1500, due at 2500. The masks read 6 = binary 110, parts 2
    // and 3 missing, then 5 = 101, parts 1 and 3 missing.
    s.push_back({"late_part_after_time_out_is_a_set_of_its_own", 1000,
                 {{0, {{1, b1}}, {}, {}},
                  {1000, {{1, b1}}, {"incomplete 1/3 missing=6 ref=7 timed_out" + from + " at=[1 -1 -1] |one "}, {1}},
                  {1500, {{2, b2}}, {}, {}},
                  {2500, {{2, b2}}, {"incomplete 1/3 missing=5 ref=7 timed_out" + from + " at=[-1 2 -1] |two "}, {2}}}});
    const std::string a1_again = [&] {
        Deliver d = text7("Hello ", concat8(7, 2, 1));
        d.scts = "24010512355500";  // same part, stored again later
        return build_deliver(d);
    }();
    // The second copy stays stored while the set is open and is deleted with it. The message names
    // index 1, the copy that came first.
    s.push_back({"duplicate_part_delivered_once", 0,
                 {{0, {{1, a1}, {2, a1_again}}, {}, {}},
                  {5, {{1, a1}, {2, a1_again}, {3, a2}},
                   {"complete 2/2 missing=0 ref=7" + from + " at=[1 3] |Hello world"}, {1, 2, 3}}}});
    // Ten units after the set was handed over, the repeated part is still recognised: it is
    // deleted and does not open a new set.
    s.push_back({"late_duplicate_deleted_not_delivered", 1000,
                 {{0, {{1, a1}, {2, a2}}, {"complete 2/2 missing=0 ref=7" + from + " at=[1 2] |Hello world"}, {1, 2}},
                  {10, {{6, a1_again}}, {}, {6}}}});
    // Same sender, reference, count and number as c1 but different text. That makes it a different
    // message, whereas a1_again, with only the time changed, is a duplicate.
    const std::string c1 = part7("AAA", 5, 2, 1, "111"), c1x = part7("XXX", 5, 2, 1, "111"),
                      c2 = part7("BBB", 5, 2, 2, "111");
    s.push_back({"reference_collision_ends_the_first_set", 0,
                 {{0, {{1, c1}, {2, c1x}, {3, c2}},
                   {"incomplete 1/2 missing=2 ref=5 collision from=+111 at=[1 -1] |AAA",
                    "complete 2/2 missing=0 ref=5 from=+111 at=[2 3] |XXXBBB"},
                   {1, 2, 3}}}});
    const std::string p1 = part7("Ann1 ", 3, 2, 1, "222"), p2 = part7("Ann2", 3, 2, 2, "222");
    const std::string q1 = part7("Bob1 ", 3, 2, 1, "333"), q2 = part7("Bob2", 3, 2, 2, "333");
    // The sender is part of what identifies a set. Bob's two parts complete in the first call,
    // while Ann's first part waits under the same reference.
    s.push_back({"interleaved_senders_same_reference", 0,
                 {{0, {{1, p1}, {2, q2}, {3, q1}}, {"complete 2/2 missing=0 ref=3 from=+333 at=[3 2] |Bob1 Bob2"}, {2, 3}},
                  {1, {{1, p1}, {4, p2}}, {"complete 2/2 missing=0 ref=3 from=+222 at=[1 4] |Ann1 Ann2"}, {1, 4}}}});
    const std::string r1 = part7("sixteen ", 0x1234, 2, 1, "444", true), r2 = part7("bit", 0x1234, 2, 2, "444", true);
    const std::string r1o = part7("other ", 0x1235, 2, 1, "444", true), e1 = part7("eight ", 0x34, 2, 1, "444");
    // 0x34 is the low octet of 0x1234, so a comparison of one octet alone would mix e1 into the
    // set. Entries 2 and 3 stay held and are not deleted.
    s.push_back({"sixteen_bit_references_apart", 0,
                 {{0, {{1, r1}, {2, r1o}, {3, e1}, {4, r2}},
                   {"complete 2/2 missing=0 ref=4660 ref16 from=+444 at=[1 4] |sixteen bit"},
                   {1, 4}}}});
    // The third message finds no room, so it is neither handed over nor deleted, and the next
    // listing brings it again.
    s.push_back({"capacity_leaves_the_rest", 0,
                 {{0, {{1, single7("one")}, {2, single7("two")}, {3, single7("three")}},
                   {"complete 1/1 missing=0 ref=-1" + from + " at=[1] |one",
                    "complete 1/1 missing=0 ref=-1" + from + " at=[2] |two"},
                   {1, 2}, 2},
                  {1, {{3, single7("three")}}, {"complete 1/1 missing=0 ref=-1" + from + " at=[3] |three"}, {3}, 2}}});
    // The set is complete but the only place is taken. Its entries must stay in storage until it
    // has been handed over, or the message would be lost if the program stopped in between.
    s.push_back({"complete_set_waits_for_room", 0,
                 {{0, {{1, single7("one")}, {2, a1}, {3, a2}}, {"complete 1/1 missing=0 ref=-1" + from + " at=[1] |one"},
                   {1}, 1},
                  {1, {{2, a1}, {3, a2}}, {"complete 2/2 missing=0 ref=7" + from + " at=[2 3] |Hello world"}, {2, 3}, 1}}});
    // Deletion is refused in calls 0 and 1 and succeeds in call 2, and the text is handed over
    // only in call 0. Once the entry is gone, the same PDU at the same index in call 3 counts as a
    // new message.
    s.push_back({"failed_delete_never_twice", 0,
                 {{0, {{4, single7("hi")}}, {"complete 1/1 missing=0 ref=-1" + from + " at=[4] |hi"}, {4}, 8, {4}},
                  {1, {{4, single7("hi")}}, {}, {4}, 8, {4}},
                  {2, {{4, single7("hi")}}, {}, {4}},
                  {3, {{4, single7("hi")}}, {"complete 1/1 missing=0 ref=-1" + from + " at=[4] |hi"}, {4}}}});
    const std::string report = "0006D60B911326880736F4111011719551401110117195714000";
    s.push_back({"status_report_untouched", 0,
                 {{0, {{1, report}, {2, single7("x")}}, {"complete 1/1 missing=0 ref=-1" + from + " at=[2] |x"}, {2}},
                  {1, {{1, report}}, {}, {}}}});
    // The PDU text itself is handed over in place of a message, and the entry is then deleted like
    // any other.
    s.push_back({"undecodable_handed_over_raw", 0,
                 {{0, {{6, "0004ZZ"}}, {"undecodable 0/1 missing=0 ref=-1 from= at=[6] |0004ZZ"}, {6}}}});
    // Four headers that cannot form a set: a count of 1, part number 0, part 3 of 2, and a count
    // of 17. Each is delivered alone, keeping its reference.
    s.push_back({"bad_headers_alone", 0,
                 {{0, {{1, part7("c1", 9, 1, 1)}, {2, part7("s0", 9, 2, 0)}, {3, part7("s3", 9, 2, 3)},
                       {4, part7("big", 9, 17, 1)}},
                   {"complete 1/1 missing=0 ref=9 bad_header" + from + " at=[1] |c1",
                    "complete 1/1 missing=0 ref=9 bad_header" + from + " at=[2] |s0",
                    "complete 1/1 missing=0 ref=9 bad_header" + from + " at=[3] |s3",
                    "complete 1/1 missing=0 ref=9 bad_header" + from + " at=[4] |big"},
                   {1, 2, 3, 4}}}});
    // The text of part 1 is kept from the first call, so the set completes although index 1 is no
    // longer listed. It shows as -1 and no deletion is asked for it, since the index may be used
    // again by another message.
    s.push_back({"part_gone_from_storage_kept", 0,
                 {{0, {{1, a1}}, {}, {}},
                  {1, {{2, a2}}, {"complete 2/2 missing=0 ref=7" + from + " at=[-1 2] |Hello world"}, {2}}}});
    // The message goes out without index 1. When that entry turns up in the next call it is
    // recognised as already delivered and only deleted.
    s.push_back({"broken_listing_forgets_nothing", 0,
                 {{0, {{1, a1}}, {}, {}},
                  // The listing broke off before index 1: not named, not deleted yet.
                  {1, {{2, a2}}, {"complete 2/2 missing=0 ref=7" + from + " at=[-1 2] |Hello world"}, {2}, 8, {}, false},
                  {2, {{1, a1}}, {}, {1}}}});
    // The escape ends part 1 and its second half starts part 2. The parts are listed in reverse,
    // so the text must be joined by part number after both are there.
    Deliver e1d = text7("", concat8(8, 2, 1)), e2d = text7("", concat8(8, 2, 2));
    e1d.units = {'E', 'U', 'R', 0x1B};
    e2d.units = {0x65, '!'};
    s.push_back({"escape_split_between_parts", 0,
                 {{0, {{1, build_deliver(e2d)}, {2, build_deliver(e1d)}},
                   {"complete 2/2 missing=0 ref=8" + from + " at=[2 1] |EUR\xE2\x82\xAC!"}, {1, 2}}}});
    Deliver u1 = text7("", concat8(9, 2, 1)), u2 = text7("", concat8(9, 2, 2));
    u1.dcs = u2.dcs = 0x08;
    u1.units = {'o', 'k', 0xD83D};
    u2.units = {0xDE00};
    s.push_back({"emoji_split_between_parts", 0,
                 {{0, {{1, build_deliver(u1)}, {2, build_deliver(u2)}},
                   {"complete 2/2 missing=0 ref=9" + from + " at=[1 2] |ok\xF0\x9F\x98\x80"}, {1, 2}}}});
    return s;
}

TEST(LongRecvReassemble, Scenarios) {
    for (const Scenario &sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        auto r = std::make_unique<pdu::Reassembler>();
        if (sc.timeout > 0) r->set_timeout(sc.timeout);
        int n = 0;
        for (const Call &c : sc.calls) {
            SCOPED_TRACE("call " + std::to_string(++n));
            std::vector<TelvaneLongMsg> out(c.capacity);
            RecordingDeleter del;
            del.refuse = c.refuse;
            // begin() sets where messages go and what time it is for the whole call, so it has to
            // come before the first listed().
            r->begin(out.data(), out.size(), c.now);
            for (const Entry &e : c.listing) r->listed(e.index, e.hex.data(), e.hex.size());
            const std::size_t got = r->finish(c.complete, del);
            std::vector<std::string> sums;
            for (std::size_t i = 0; i < got; ++i) sums.push_back(summary(out[i]));
            EXPECT_EQ(sums, c.out);
            std::vector<int> asked = del.asked, want = c.deleted;
            // The order of deletions is left open, so both sides are sorted; a repeated request
            // for one index would still show.
            std::sort(asked.begin(), asked.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(asked, want);
        }
    }
}

// The loop offers one set more than the tables hold. The oldest, reference 0, is handed over
// unfinished to make place, so its entry alone is deleted and the tables are full again.
TEST(LongRecvReassemble, FullTablesHandOverTheOldestSet) {
    auto r = std::make_unique<pdu::Reassembler>();
    std::vector<TelvaneLongMsg> out(4);
    RecordingDeleter del;
    r->begin(out.data(), out.size(), 0);
    for (int i = 0; i <= static_cast<int>(pdu::Reassembler::kSets); ++i) {
        const std::string hex = part7("p" + std::to_string(i), i, 2, 1, "555");
        r->listed(i + 1, hex.data(), hex.size());
    }
    ASSERT_EQ(r->finish(true, del), 1u);
    EXPECT_EQ(summary(out[0]), "incomplete 1/2 missing=2 ref=0 evicted from=+555 at=[1 -1] |p0");
    EXPECT_EQ(del.asked, std::vector<int>{1});
    EXPECT_EQ(r->open_sets(), pdu::Reassembler::kSets);
}

TEST(LongRecvReassemble, FullTablesAndNoRoomLeaveTheNewPartStored) {
    auto r = std::make_unique<pdu::Reassembler>();
    TelvaneLongMsg one;
    RecordingDeleter del;
    // The first call's room goes to a message, so nothing can be evicted.
    r->begin(&one, 1, 0);
    // This message uses the only place in the output, and evicting a set would need a place of its
    // own.
    const std::string s = single7("x");
    r->listed(100, s.data(), s.size());
    for (int i = 0; i <= static_cast<int>(pdu::Reassembler::kSets); ++i) {
        const std::string hex = part7("p" + std::to_string(i), i, 2, 1, "555");
        r->listed(i + 1, hex.data(), hex.size());
    }
    EXPECT_EQ(r->finish(true, del), 1u);
    EXPECT_EQ(del.asked, std::vector<int>{100});
    // The last part was not taken in. As it is not deleted either, a later listing can offer it
    // again.
    EXPECT_EQ(r->held_parts(), pdu::Reassembler::kSets);
}

// --- the dialogue on a scripted modem -------------------------------------

class LongRecvDialogue : public ::testing::Test {
protected:
    // Switching off and on again gives each test a session without sets left by an earlier one, so
    // the session must be looked up after that. The format flag is global and is set here because
    // a test may have changed it.
    void SetUp() override {
        port_ = fuzz::FakeModem::handle();
        at::set_responsive(port_, false);
        ASSERT_TRUE(at::set_responsive(port_, true));
        session_ = at::find(port_);
        ASSERT_NE(session_, nullptr);
        bSMSFormatPDU = true;
    }
    void TearDown() override { at::set_responsive(port_, false); }

    static std::string listing(const std::vector<Entry> &entries) {
        // The answer starts with the echo of the command, as the modem sends it, and the parser
        // has to pass over it.
        std::string s = "AT+CMGL=4\r\r\n";
        for (const Entry &e : entries)
            s += "+CMGL: " + std::to_string(e.index) + ",1,," + std::to_string(e.hex.size() / 2 - 9) + "\r\n" +
                 e.hex + "\r\n";
        return s + "\r\nOK\r\n";
    }
    serial::Handle port_ = nullptr;
    at::Session *session_ = nullptr;
};

TEST_F(LongRecvDialogue, ListsInPduFormatAndDeletesWhatWent) {
    const std::string report = "0006D60B911326880736F4111011719551401110117195714000";
    // The first, empty step comes before any command; each later step answers one write in order.
    // Entry 2 is a report and entry 4 waits for its second part, so no delete is expected for
    // either.
    fuzz::FakeModem::script({{},
                             {listing({{1, part7("Hello ", 7, 2, 1)}, {2, report}, {3, part7("world", 7, 2, 2)},
                                       {4, part7("later", 8, 2, 1)}})},
                             {"AT+CMGD=1\r\r\nOK\r\n"},
                             {"AT+CMGD=3\r\r\nOK\r\n"}});
    TelvaneLongMsg out[2];
    ASSERT_EQ(recv_long_msg(*session_, out, 2), 1);
    EXPECT_STREQ(out[0].text, "Hello world");
    EXPECT_EQ(fuzz::FakeModem::writes(),
              (std::vector<std::string>{"AT+CMGL=4\r", "AT+CMGD=1\r", "AT+CMGD=3\r"}));
    EXPECT_EQ(session_->result().code, TELVANE_DONE);
}

// The header for index 1 is followed at once by another header. No message can be made of it, so
// it is neither handed over nor deleted, and the PDU must be credited to index 2.
TEST_F(LongRecvDialogue, HeaderWithoutItsPduIsLeftAlone) {
    const std::string pdu = single7("two");
    fuzz::FakeModem::script({{},
                             {"AT+CMGL=4\r\r\n+CMGL: 1,1,,20\r\n+CMGL: 2,1,,20\r\n" + pdu + "\r\n\r\nOK\r\n"},
                             {"\r\nOK\r\n"}});
    TelvaneLongMsg out[2];
    ASSERT_EQ(recv_long_msg(*session_, out, 2), 1);
    EXPECT_STREQ(out[0].text, "two");
    EXPECT_EQ(out[0].storageIndex[0], 2);
    EXPECT_EQ(fuzz::FakeModem::writes(), (std::vector<std::string>{"AT+CMGL=4\r", "AT+CMGD=2\r"}));
}

// With the program in text format, the modem is switched to PDU format before listing and back
// only after the deletions, as the order of writes shows.
TEST_F(LongRecvDialogue, TextFormatSwitchedAndBack) {
    bSMSFormatPDU = false;
    fuzz::FakeModem::script({{}, {"\r\nOK\r\n"}, {listing({{2, single7("hi")}})}, {"\r\nOK\r\n"}, {"\r\nOK\r\n"}});
    TelvaneLongMsg out[1];
    ASSERT_EQ(recv_long_msg(*session_, out, 1), 1);
    EXPECT_STREQ(out[0].text, "hi");
    EXPECT_EQ(fuzz::FakeModem::writes(),
              (std::vector<std::string>{"AT+CMGF=0\r", "AT+CMGL=4\r", "AT+CMGD=2\r", "AT+CMGF=1\r"}));
    bSMSFormatPDU = true;
}

TEST_F(LongRecvDialogue, TimeOutOnTheSessionClockAndRefusedDelete) {
    set_long_recv_timeout(*session_, 60000);
    const std::string p1 = part7("first ", 4, 2, 1);
    fuzz::FakeModem::script({{}, {listing({{5, p1}})}});
    TelvaneLongMsg out[1];
    EXPECT_EQ(recv_long_msg(*session_, out, 1), 0);
    EXPECT_EQ(fuzz::FakeModem::writes(), std::vector<std::string>{"AT+CMGL=4\r"});
    serial::sleep_ms(60000);  // the scripted modem's clock
    fuzz::FakeModem::script({{}, {listing({{5, p1}})}, {"\r\n+CMS ERROR: 321\r\n"}});
    // The message is returned although its deletion is refused. The error is reported through the
    // session's result, with the command that failed.
    ASSERT_EQ(recv_long_msg(*session_, out, 1), 1);
    EXPECT_EQ(out[0].kind, TELVANE_RECV_INCOMPLETE);
    EXPECT_EQ(out[0].flags, static_cast<std::uint32_t>(TELVANE_RECV_TIMED_OUT));
    EXPECT_EQ(out[0].missing, 2u);
    EXPECT_EQ(session_->result().code, TELVANE_CMS_ERROR);
    EXPECT_STREQ(session_->result().command, "AT+CMGD=5");
    // Still stored: deleted again, never handed over again.
    fuzz::FakeModem::script({{}, {listing({{5, p1}})}, {"\r\nOK\r\n"}});
    EXPECT_EQ(recv_long_msg(*session_, out, 1), 0);
    EXPECT_EQ(fuzz::FakeModem::writes(), (std::vector<std::string>{"AT+CMGL=4\r", "AT+CMGD=5\r"}));
}

TEST_F(LongRecvDialogue, ListingLongerThanTheTranscript) {
    // 40 messages: more than the session's transcript keeps.
    std::vector<Entry> entries;
    // Step 0 is the empty one before any command; step 1 collects the pieces of the listing.
    std::vector<std::vector<std::string>> script = {{}, {}};
    for (int i = 1; i <= 40; ++i) entries.push_back({i, single7("message number " + std::to_string(i) + std::string(100, '.'))});
    const std::string all = listing(entries);
    // Pieces of 512 bytes end in the middle of headers and PDUs, so lines have to be put together
    // across reads.
    for (std::size_t at = 0; at < all.size(); at += 512) script[1].push_back(all.substr(at, 512));
    for (int i = 1; i <= 40; ++i) script.push_back({"\r\nOK\r\n"});
    fuzz::FakeModem::script(script);
    std::vector<TelvaneLongMsg> out(64);
    // There is room for 64, so the count of 40 shows that no entry was lost from the long listing.
    ASSERT_EQ(recv_long_msg(*session_, out.data(), out.size()), 40);
    EXPECT_EQ(std::string(out[39].text).substr(0, 17), "message number 40");
    EXPECT_EQ(fuzz::FakeModem::writes().back(), "AT+CMGD=40\r");
}

// The second call brings part 2 under the same reference. Had part 1 survived the reset, the set
// would be complete and the call would return 1.
TEST_F(LongRecvDialogue, ResetPortForgetsItsSets) {
    fuzz::FakeModem::script({{}, {listing({{1, part7("a", 4, 2, 1)}})}});
    TelvaneLongMsg out[1];
    EXPECT_EQ(recv_long_msg(*session_, out, 1), 0);
    at::set_responsive(port_, false);
    ASSERT_TRUE(at::set_responsive(port_, true));
    // The session is looked up again because the pointer taken in SetUp belongs to the time before
    // the reset.
    session_ = at::find(port_);
    // After the reset the part is new again; a set of its own, not yet due.
    fuzz::FakeModem::script({{}, {listing({{2, part7("b", 4, 2, 2)}})}});
    EXPECT_EQ(recv_long_msg(*session_, out, 1), 0);
}

}  // namespace
}  // namespace telvane::test
