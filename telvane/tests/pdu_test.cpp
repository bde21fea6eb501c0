// PDU builders and the SMS-DELIVER decoder against hand-made and public PDUs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdu/pdu.hpp"
#include "test_text.hpp"

namespace telvane::pdu {
namespace {

using test::to_hex;

// Runs hand-written hex PDUs through the builders and the decoder, mostly as tables of cases.
// submit_hex and push_hex turn a build into a string, with "refused" standing for any failure, so
// a table can compare one value. The deliver tests go the other way and fill a MessageRecord from
// hex, starting from a record full of a known byte so that stray or absent writes show. The
// remaining tests push lengths to their limits: user data of 140 octets, a short output buffer and
// over-long numbers. No state passes from one case to the next.
std::string submit_hex(const char *smsc, const char *da, std::u16string text) {
    char buf[512];
    HexWriter w(buf, sizeof buf);
    if (build_submit(w, smsc, da, text.data(), text.size()) != SubmitError::none) return "refused";
    return buf;
}

struct SubmitCase {
    const char *name, *smsc, *da;
    std::u16string text;
    std::string hex;
};

TEST(SubmitPdu, BuildsTable) {
    // The literals are not always split at field borders. In the "+491720000000" row the second
    // literal starts with the last service-centre octet, 00, and the message begins after it with
    // 11. Length octets count different things: 08 before the service centre counts octets (the
    // type and seven of digits), while 0D before the destination counts its 13 digits, without the
    // F that fills the last octet. A 13-digit number starting with 86 gets type 91 even without a
    // plus, and 10086 gets 81.
    const SubmitCase cases[] = {
        {"chinese to 86", "8613800100500", "8613912345678", u"\u4F60\u597D",
         "0891683108100005F0" "11000D91683119325476F8000800044F60597D"},
        {"short number unknown type", "8613800100500", "10086", u"A",
         "0891683108100005F0" "110005810180F60008000200" "41"},
        {"plus number international", "8613800100500", "+4915123456789", u"\u00E9",
         "0891683108100005F0" "11000D91945121436587F90008000200E9"},
        {"smsc with plus and even digits", "+491720000000", "8613912345678", u"",
         "07919471020000" "0011000D91683119325476F800080000"},
        {"no smsc: modem's own", "", "8613912345678", u"\u4F60",
         "00" "11000D91683119325476F8000800024F60"},
        {"star and hash digits", "8613800100500", "*21#", u"x",
         "0891683108100005F0" "110004812AB1000800020078"},
    };
    for (const auto &c : cases) EXPECT_EQ(submit_hex(c.smsc, c.da, c.text), c.hex) << c.name;
}

// Each refused row has one bad field and good values elsewhere, so the expected error names that
// field alone. The shared text is 70 units, which is 140 octets and the most one message holds; 71
// units make 142. The last row proves that the text and numbers used around the faults are
// accepted by themselves.
TEST(SubmitPdu, RefusesWhatCannotBeCoded) {
    char buf[512];
    std::u16string seventy(70, u'\u4F60'), seventy_one(71, u'\u4F60');
    struct {
        const char *name, *smsc, *da;
        const std::u16string *text;
        SubmitError expected;
    } cases[] = {
        {"sixteen smsc digits", "8613800100500123", "8613912345678", &seventy, SubmitError::smsc},
        {"letter in smsc", "86138001005A0", "8613912345678", &seventy, SubmitError::smsc},
        {"thirty character number", "8613800100500", "123456789012345678901234567890", &seventy,
         SubmitError::destination},
        {"letter in number", "8613800100500", "86139123x5678", &seventy, SubmitError::destination},
        {"empty number", "8613800100500", "", &seventy, SubmitError::destination},
        {"lone plus", "8613800100500", "+", &seventy, SubmitError::destination},
        {"seventy-one units", "8613800100500", "8613912345678", &seventy_one, SubmitError::user_data},
        {"seventy units fit", "8613800100500", "8613912345678", &seventy, SubmitError::none},
    };
    for (const auto &c : cases) {
        // A new writer for each row starts again at the front of buf, so a build that stopped
        // halfway leaves nothing for the next one.
        HexWriter w(buf, sizeof buf);
        EXPECT_EQ(build_submit(w, c.smsc, c.da, c.text->data(), c.text->size()), c.expected) << c.name;
    }
}

// The whole PDU would take 88 characters: 18 for the service centre, 30 from the first octet to
// the length, and 40 for ten UCS-2 units. The writer is told of 30 although the array has 40, so
// the last ten bytes act as a guard that must keep their 'x'.
TEST(SubmitPdu, WriterStopsAtItsBuffer) {
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    HexWriter w(buf, 30);
    std::u16string text(10, u'A');
    EXPECT_EQ(build_submit(w, "8613800100500", "8613912345678", text.data(), text.size()), SubmitError::space);
    // The fill leaves no zero byte in the array, so this length also depends on the writer ending
    // its output within its 30 characters, terminator included.
    EXPECT_LE(std::strlen(buf), 29u);
    for (std::size_t i = 30; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'x');
}

struct DeliverCase {
    const char *name, *hex;
    const char *smsc, *peer;
    int pid, dcs;
    const char *stamp;
    // A std::string, since expected text may hold zero octets, as in the user data header row,
    // where a plain C string would end after its first octet.
    std::string text;
};

// In many rows the two digits of the user data length straddle the literals: "...3230" "44F60597D"
// reads as length 04, then 4F60 597D, which becomes the GBK bytes C4E3 BAC3. The stamp
// 80500201510323 is swapped pair by pair into 08052010153032. A leading 86 is dropped from the
// sender but kept in the service centre. Seven septets fill 49 of the 56 bits in seven octets, and
// the spare seven bits must not turn into an eighth character.
TEST(DeliverPdu, DecodesTable) {
    const DeliverCase cases[] = {
        // The widely published "hellohello" example.
        {"7-bit public example", "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
         "27381000015", "27838890001", 0, 0, "99032915165908", "hellohello"},
        {"ucs2 from 86 number", "0891683108100005F0040D91683119325476F80008805002015103230" "44F60597D",
         "8613800100500", "13912345678", 0, 8, "08052010153032", "\xc4\xe3\xba\xc3"},
        {"7-bit seven septets", "0891683108100005F0040D91683119325476F80000805002015103230" "731D98C56B3DD00",
         "8613800100500", "13912345678", 0, 0, "08052010153032", "1234567"},
        {"7-bit eight septets", "0891683108100005F0040D91683119325476F80000805002015103230" "831D98C56B3DD70",
         "8613800100500", "13912345678", 0, 0, "08052010153032", "12345678"},
        {"8-bit data", "0891683108100005F0040D91683119325476F80004805002015103230" "3414243",
         "8613800100500", "13912345678", 0, 4, "08052010153032", "ABC"},
        {"class-0 8-bit coding copied", "0891683108100005F0040D91683119325476F8001880500201510323" "02FF01",
         "8613800100500", "13912345678", 0, 0x18, "08052010153032", "\xff\x01"},
        {"short sender, pid kept", "0891683108100005F00405A10180F6" "3F08805002015103230" "200" "41",
         "8613800100500", "10086", 0x3F, 8, "08052010153032", "A"},
        {"user data header taken as text", "0891683108100005F0440D91683119325476F80004805002015103230" "6050003010201",
         "8613800100500", "13912345678", 0, 4, "08052010153032", std::string("\x05\x00\x03\x01\x02\x01", 6)},
        {"lower-case hex", "0891683108100005f0040d91683119325476f80008805002015103230" "44f60597d",
         "8613800100500", "13912345678", 0, 8, "08052010153032", "\xc4\xe3\xba\xc3"},
        // A time stamp has no filler digit: an F in its last place stays.
        {"time stamp ending in F", "0891683108100005F0040D91683119325476F80004805002015100F0" "0141",
         "8613800100500", "13912345678", 0, 4, "0805201015000F", "A"},
    };
    for (const auto &c : cases) {
        MessageRecord rec;
        // Dirty memory on purpose: a field or terminator that the decoder forgot to write would
        // show up as 0x55 instead of passing as zero.
        std::memset(&rec, 0x55, sizeof rec);
        // Set after the fill, because the decoder must leave this field alone; the check at the
        // end of the loop looks for the same '7'.
        rec.storageIndex = '7';
        ASSERT_TRUE(decode_deliver(c.hex, std::strlen(c.hex), rec)) << c.name;
        EXPECT_STREQ(rec.smscNumber, c.smsc) << c.name;
        EXPECT_STREQ(rec.peerNumber, c.peer) << c.name;
        EXPECT_EQ(rec.protocolId, c.pid) << c.name;
        EXPECT_EQ(rec.codingScheme, c.dcs) << c.name;
        EXPECT_STREQ(rec.timestamp, c.stamp) << c.name;
        // Compared by length, not as a C string, so octets after an embedded zero count too. The
        // next check then wants the terminator directly behind them.
        EXPECT_EQ(std::string(rec.text, c.text.size()), c.text) << c.name;
        EXPECT_EQ(rec.text[c.text.size()], '\0') << c.name;
        EXPECT_EQ(rec.storageIndex, '7') << c.name;
    }
}

// The lengths in the PDU are consistent, so only the size of the record's fields limits what is
// kept. 0B is 11 octets, the type and ten of digits, 28 is 40 digits, and A0 is 160 septets packed
// into 140 octets, hence 280 hex characters. The numbers are cut to 15 and 29 characters and
// decoding still succeeds.
TEST(DeliverPdu, LongFieldsStayInTheirPlaces) {
    // 160 septets of 7-bit text, a 20-digit service centre and a 40-digit sender.
    std::string hex = "0B91" + std::string(20, '1') + "04" + "28" "91" + std::string(40, '2') + "0000" +
                      "80500201510323" + "A0" + std::string(280, '0');
    MessageRecord rec;
    std::memset(&rec, 0, sizeof rec);
    ASSERT_TRUE(decode_deliver(hex.c_str(), hex.size(), rec));
    EXPECT_EQ(std::strlen(rec.smscNumber), 15u);
    EXPECT_EQ(std::strlen(rec.peerNumber), 29u);
    EXPECT_EQ(rec.text[160], '\0');
    // 8-bit data of 200 octets keeps 160.
    std::memset(&rec, 0, sizeof rec);
    // C8 announces 200 octets, and 400 characters of '4' supply them as 0x44, the letter D. The
    // text stops at 160 of them, with its terminator after.
    std::string h2 = "0891683108100005F0040D91683119325476F8000480500201510323C8" + std::string(400, '4');
    ASSERT_TRUE(decode_deliver(h2.c_str(), h2.size(), rec));
    EXPECT_EQ(std::strlen(rec.text), 160u);
}

// A decoder that filled fields as it went would fail here, since several rows break off only in
// the user data, after good numbers and a good stamp. Everything has to be checked before the
// first write to the record. In the short 7-bit row seven septets need seven octets but only six
// follow; "FF91" claims a service centre of 255 octets.
TEST(DeliverPdu, MalformedIsNotDecodedAndNotWritten) {
    const char *cases[] = {
        "",
        "08",
        "0891683108100005F0",
        "0891683108100005F0040D91683119325476F8000880500201510323",        // no TP-UDL
        "0891683108100005F0040D91683119325476F80008805002015103230" "44F60",  // user data short
        "0891683108100005F0040D91683119325476F80000805002015103230" "731D98C56B3DD",  // 7-bit short
        "0891683108100005F0040D91683119325476F800088050020151032304ZZ60597D",      // not hex
        "0891683108100005F0040D9168311932",                                     // sender cut
        "FF91",
    };
    for (const char *hex : cases) {
        MessageRecord rec;
        std::memset(&rec, 0x55, sizeof rec);
        EXPECT_FALSE(decode_deliver(hex, std::strlen(hex), rec)) << hex;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&rec);
        // Compares the raw bytes, padding included, and ends the test at the first changed one
        // instead of reporting each.
        for (std::size_t i = 0; i < sizeof rec; ++i) ASSERT_EQ(bytes[i], 0x55) << hex;
    }
}

std::string push_hex(const char *number, const std::string &url, const std::string &title) {
    char buf[512];
    HexWriter w(buf, sizeof buf);
    if (!build_wap_push(w, number, url.data(), url.size(), title.data(), title.size())) return "refused";
    return buf;
}

// The length octet 34 is 52: 12 octets of user data header (0B and the eleven it counts), 24 of
// fixed push framing, ten of URL and six of title. The whole PDU is then one service-centre octet,
// 14 up to and including the length, and those 52, so 67 octets or 134 hex characters.
TEST(WapPushPdu, OctetByOctet) {
    const std::string url = "abc.cn/x/y";            // 10 ASCII characters
    const std::string title = "\xe4\xbd\xa0\xe5\xa5\xbd";  // two Chinese characters in UTF-8
    std::string expected = std::string("00" "51" "00" "0B" "A1" "3119325476F8" "00" "F5" "A7") + "34" +
                           "0B" "05040B8423F0" "0003030101" + "29" "06" "06" "03AE81EA" "8DCA" +
                           "02056A00" "45" "C6" "08" "0C" + "03" + to_hex(url) + "00" + "01" + "03" +
                           to_hex(title) + "00" + "01" + "01";
    std::string hex = push_hex("13912345678", url, title);
    EXPECT_EQ(hex, expected);
    EXPECT_EQ(hex.size(), 134u);
    // Fourteen octets come before the length, so it sits at character 28. The limits test below
    // reads it from the same place.
    EXPECT_EQ(hex.substr(28, 2), "34");
}

// Framing takes 36 octets, which leaves 104 of the 140 for URL and title together, however they
// are shared out and even if one is empty. 60 + 40 + 36 is 136, or 88 in hex, and 104 + 36 is 140,
// or 8C. The refused 100 + 5 would need 141.
TEST(WapPushPdu, LengthsAndLimits) {
    struct {
        std::size_t url, title;
        const char *udl;
    } cases[] = {{60, 40, "88"}, {1, 1, "26"}, {104, 0, "8C"}, {0, 104, "8C"}, {52, 52, "8C"}};
    for (const auto &c : cases) {
        std::string hex = push_hex("13912345678", std::string(c.url, 'u'), std::string(c.title, 't'));
        // Must stop the test here: "refused" has seven characters, and substr(28, 2) on it would
        // throw.
        ASSERT_NE(hex, "refused");
        EXPECT_EQ(hex.substr(28, 2), c.udl) << c.url << "+" << c.title;
        EXPECT_EQ(hex.size(), 2u * (1 + 14 + 36 + c.url + c.title));
    }
    EXPECT_EQ(push_hex("13912345678", std::string(100, 'u'), std::string(5, 't')), "refused");
    EXPECT_EQ(push_hex("1391234567", "u", "t"), "refused");
    // Only the low four bits of each number character count.
    EXPECT_EQ(push_hex("1391234567:", "u", "t").substr(10, 12), "3119325476FA");
}

}  // namespace
}  // namespace telvane::pdu
