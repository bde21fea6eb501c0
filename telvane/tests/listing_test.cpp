// Parsing collected AT+CMGL listings in both formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recv.hpp"

namespace telvane {
namespace {

// Feeds listings as a modem would send them to parse_listing and checks which entries become
// records. text_entry and pdu_entry build single entries, each test joins them and usually adds
// the final OK, and parse runs the result in text mode (1) or PDU mode (0). An entry that is
// incomplete or has an unacceptable index must leave neither a record nor an index behind, so the
// two result arrays stay in step.
const char kUcs2Pdu[] = "0891683108100005F0040D91683119325476F80008805002015103230" "44F60597D";
// The literal is split inside the length octet 07. It counts septets: seven of them are 49 bits,
// which fill the 7 octets that follow and read "1234567".
const char k7BitPdu[] = "0891683108100005F0040D91683119325476F80000805002015103230" "731D98C56B3DD00";

// The body is left without a line end, because the next entry's leading "\r\n" or the closing
// "\r\n\r\nOK\r\n" supplies it. The empty field before the time stamp is where a phone-book name
// can stand.
std::string text_entry(const std::string &index, const std::string &oa, const std::string &body,
                       const std::string &stamp = "08/05/20,10:15:30+32") {
    return "\r\n+CMGL: " + index + ",\"REC UNREAD\",\"" + oa + "\",,\"" + stamp + "\"\r\n" + body;
}

// The header gives the PDU's length in octets without the service-centre field, which takes 9
// octets when it starts with 08. kUcs2Pdu has 66 hex digits, 33 octets, so its entry says 24.
std::string pdu_entry(const std::string &index, const std::string &pdu) {
    return "\r\n+CMGL: " + index + ",0,," + std::to_string(pdu.size() / 2 - 9) + "\r\n" + pdu;
}

// records and indexes run in parallel, and only the first count entries of each are valid;
// deleted() keeps to that range.
struct Parsed {
    int count = 0;
    MessageList list;
    ListedIndex indexes[TELVANE_MAX_RECORDS];
    std::vector<std::string> deleted() const {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(indexes[i].digits);
        return out;
    }
};

// The list is zeroed so that fields the parser leaves alone read as empty strings. The listing is
// passed as a begin and end pointer, so a NUL inside it does not end it.
Parsed parse(const std::string &listing, int text_mode) {
    Parsed p;
    std::memset(&p.list, 0, sizeof p.list);
    p.count = parse_listing(listing.data(), listing.data() + listing.size(), text_mode, &p.list, p.indexes);
    return p;
}

TEST(TextListing, OneEntryFields) {
    // The echoed command contains "+CMGL=" but not "+CMGL: ", and must not be taken for an entry.
    Parsed p = parse("AT+CMGL=\"REC UNREAD\"\r" + text_entry("3", "+8613912345678", "Hello") + "\r\n\r\nOK\r\n", 1);
    ASSERT_EQ(p.count, 1);
    const MessageRecord &r = p.list.records[0];
    EXPECT_EQ(r.storageIndex, '3');
    EXPECT_STREQ(r.peerNumber, "+8613912345678");
    // The separators and the plus sign of "08/05/20,10:15:30+32" are dropped, leaving 14 digits.
    EXPECT_STREQ(r.timestamp, "08052010153032");
    EXPECT_STREQ(r.text, "Hello");
    EXPECT_EQ(p.deleted(), std::vector<std::string>{"3"});
}

// A text body has no stated length and may contain line breaks, so only the next entry or the
// final OK ends it; until then the last entry is held back. An index must be a short run of
// digits: "12" passes, while "1;+CMGD=1,4" and "123456" make the parser skip their entries.
TEST(TextListing, Table) {
    struct {
        const char *name;
        std::string listing;
        std::vector<std::string> deleted;
        std::vector<std::string> texts;
    } cases[] = {
        {"two entries", text_entry("1", "10086", "first") + text_entry("2", "+8613912345678", "second") + "\r\n\r\nOK\r\n",
         {"1", "2"}, {"first", "second"}},
        {"index 12", text_entry("12", "10086", "x") + "\r\n\r\nOK\r\n", {"12"}, {"x"}},
        {"chinese body", text_entry("4", "10086", "\xc4\xe3\xba\xc3") + "\r\n\r\nOK\r\n", {"4"}, {"\xc4\xe3\xba\xc3"}},
        {"multi-line body", text_entry("5", "10086", "a\r\nb") + "\r\n\r\nOK\r\n", {"5"}, {"a\r\nb"}},
        {"no final OK yet: last entry waits", text_entry("1", "10086", "done") + text_entry("2", "10086", "arriv"),
         {"1"}, {"done"}},
        {"nothing listed", "\r\nOK\r\n", {}, {}},
        {"index with a command in it skipped",
         text_entry("1;+CMGD=1,4", "10086", "evil") + text_entry("7", "10086", "good") + "\r\n\r\nOK\r\n", {"7"},
         {"good"}},
        {"index too long skipped", text_entry("123456", "10086", "x") + "\r\n\r\nOK\r\n", {}, {}},
        {"cut inside the time stamp", "\r\n+CMGL: 1,\"REC UNREAD\",\"10086\",,\"08/05", {}, {}},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.listing, 1);
        EXPECT_EQ(p.deleted(), c.deleted) << c.name;
        // Bounded by both sizes, so that a missing record is reported by the index comparison
        // above and not by reading an unfilled record.
        for (std::size_t i = 0; i < c.texts.size() && i < static_cast<std::size_t>(p.count); ++i)
            EXPECT_STREQ(p.list.records[i].text, c.texts[i].c_str()) << c.name;
    }
}

TEST(TextListing, NegativeZoneKeepsItsSign) {
    Parsed p = parse(text_entry("1", "10086", "x", "08/05/20,10:15:30-32") + "\r\n\r\nOK\r\n", 1);
    ASSERT_EQ(p.count, 1);
    // A minus cannot be dropped like the plus without changing the zone, so this form is 15
    // characters long, one more than usual.
    EXPECT_STREQ(p.list.records[0].timestamp, "080520101530-32");
}

TEST(TextListing, PhoneBookNameInsteadOfEmptyField) {
    Parsed p = parse("\r\n+CMGL: 2,\"REC UNREAD\",\"+8613912345678\",\"Li\",\"08/05/20,10:15:30+32\"\r\nHi\r\n\r\nOK\r\n", 1);
    ASSERT_EQ(p.count, 1);
    EXPECT_STREQ(p.list.records[0].peerNumber, "+8613912345678");
    // With a name in the usually empty field the time stamp is left blank, yet sender and text are
    // still taken and the entry counts.
    EXPECT_STREQ(p.list.records[0].timestamp, "");
    EXPECT_STREQ(p.list.records[0].text, "Hi");
}

TEST(TextListing, LongFieldsAreCut) {
    // 170 bytes of Chinese (85 characters): 160 bytes kept, whole characters.
    std::string body;
    for (int i = 0; i < 85; ++i) body += "\xc4\xe3";
    // The leading "a" shifts every pair by one: 1 + 79 * 2 = 159 bytes fit, and the next character
    // would end at 161. The unshifted body fills 160 exactly with 80 characters.
    std::string odd = "a" + body;  // 171 bytes: a character would straddle byte 160
    std::string oa(40, '9');
    Parsed p = parse(text_entry("1", oa, body) + text_entry("2", "1", odd) + "\r\n\r\nOK\r\n", 1);
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(std::strlen(p.list.records[0].text), 160u);
    EXPECT_EQ(std::strlen(p.list.records[0].peerNumber), 29u);
    EXPECT_EQ(std::strlen(p.list.records[1].text), 159u);
}

// Of 60 listed messages 51 fit. The indexes must stop at "51" as well, since a message reported
// there without having been stored would be lost once deleted.
TEST(Listing, AtMost51RecordsAndOnlyThoseDeleted) {
    std::string text, pdus;
    for (int i = 1; i <= 60; ++i) {
        text += text_entry(std::to_string(i), "10086", "m" + std::to_string(i));
        pdus += pdu_entry(std::to_string(i), kUcs2Pdu);
    }
    text += "\r\n\r\nOK\r\n";
    pdus += "\r\n\r\nOK\r\n";
    for (int mode : {1, 0}) {
        Parsed p = parse(mode == 1 ? text : pdus, mode);
        ASSERT_EQ(p.count, 51) << mode;
        auto d = p.deleted();
        EXPECT_EQ(d.front(), "1");
        EXPECT_EQ(d.back(), "51");
    }
}

// A skipped entry uses up no record, so the entry after the foreign service centre lands in record
// 0. The truncated PDU keeps 30 of its 33 octets: its length octet promises four octets of text
// and only one is left.
TEST(PduListing, Table) {
    struct {
        const char *name;
        std::string listing;
        std::vector<std::string> deleted;
        std::vector<std::string> texts;
    } cases[] = {
        {"ucs2 at index 12", "AT+CMGL=0\r" + pdu_entry("12", kUcs2Pdu) + "\r\n\r\nOK\r\n", {"12"},
         {"\xc4\xe3\xba\xc3"}},
        {"two codings", pdu_entry("1", kUcs2Pdu) + pdu_entry("2", k7BitPdu) + "\r\n\r\nOK\r\n", {"1", "2"},
         {"\xc4\xe3\xba\xc3", "1234567"}},
        {"foreign service centre skipped, record reused",
         pdu_entry("1", "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37") +
             pdu_entry("2", k7BitPdu) + "\r\n\r\nOK\r\n",
         {"2"}, {"1234567"}},
        {"truncated PDU skipped", pdu_entry("1", std::string(kUcs2Pdu).substr(0, 60)) + "\r\n\r\nOK\r\n", {}, {}},
        {"entry without PDU line", "\r\n+CMGL: 1,0,,24\r\n\r\nOK\r\n", {}, {}},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.listing, 0);
        EXPECT_EQ(p.deleted(), c.deleted) << c.name;
        for (std::size_t i = 0; i < c.texts.size() && i < static_cast<std::size_t>(p.count); ++i)
            EXPECT_STREQ(p.list.records[i].text, c.texts[i].c_str()) << c.name;
    }
    Parsed p = parse(pdu_entry("12", kUcs2Pdu) + "\r\n\r\nOK\r\n", 0);
    ASSERT_EQ(p.count, 1);
    // storageIndex holds a single character, so index 12 shows as '1' here; the full digits are
    // found only in indexes.
    EXPECT_EQ(p.list.records[0].storageIndex, '1');
    // The PDU's sender is 8613912345678 and the record drops the 86, whereas text mode keeps the
    // number as the modem wrote it.
    EXPECT_STREQ(p.list.records[0].peerNumber, "13912345678");
    EXPECT_EQ(p.list.records[0].codingScheme, 8);
}

TEST(Listing, GarbageNeverOverruns) {
    // Arbitrary bytes, NULs and half entries: a count within bounds, no crash.
    std::string junk;
    // 7919 is odd, so the product runs through all 256 byte values in every 256 steps, NUL among
    // them.
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>((i * 7919) % 256);
    junk += "+CMGL: 1,\"\",\",,\"\r\n+CMGL: \r\n+CMGL: 2,";
    for (int mode : {0, 1}) {
        Parsed p = parse(junk, mode);
        EXPECT_GE(p.count, 0);
        EXPECT_LE(p.count, TELVANE_MAX_RECORDS);
    }
}

}  // namespace
}  // namespace telvane
