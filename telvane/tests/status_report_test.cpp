// The SMS-STATUS-REPORT decoder: status classes, recipient forms, time
// stamps, the optional parameters, and malformed PDUs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pdu/status_report.hpp"
#include "report_builder.hpp"

namespace telvane::pdu {
namespace {

using test::report_hex;
using test::ReportPdu;

// A failed check is recorded but doesn't stop the test, so the caller still gets a report, with
// whatever the decoder left in it. The hex is printed to identify the PDU.
StatusReport decode_ok(const std::string &hex) {
    StatusReport r;
    EXPECT_EQ(decode_status_report(hex.data(), hex.size(), r), ReportError::none) << hex;
    return r;
}

TEST(StatusReport, HandDecodedPdu) {
    // No service centre, TP-MMS, reference 214, an international recipient,
    // both time stamps one hour east of GMT, delivered.
    const std::string hex = "0006D60B911326880736F4" "11101171955140" "11101171957140" "00";
    // Semi-octets are swapped within each octet. The length 0B announces 11 digits, so 13 26 88 07
    // 36 F4 reads 31628870634 and the F is filler; type 91 adds the plus sign. In the time stamp,
    // 11 10 11 71 95 51 40 reads 11-01-11 17:59:15 with zone 04, counted in quarters of an hour.
    const StatusReport r = decode_ok(hex);
    EXPECT_EQ(r.first, 0x06);
    EXPECT_EQ(r.mr, 214);
    EXPECT_EQ(r.ra_type, 0x91);
    EXPECT_STREQ(r.recipient, "+31628870634");
    EXPECT_EQ(r.scts.year, 11);
    EXPECT_EQ(r.scts.month, 1);
    EXPECT_EQ(r.scts.day, 11);
    EXPECT_EQ(r.scts.hour, 17);
    EXPECT_EQ(r.scts.minute, 59);
    EXPECT_EQ(r.scts.second, 15);
    EXPECT_EQ(r.scts.zone, 4);
    EXPECT_EQ(r.scts.valid, 1);
    EXPECT_EQ(r.dt.second, 17);
    EXPECT_EQ(r.st, 0);
    EXPECT_FALSE(r.srq());
    // -1 marks an optional parameter that the PDU doesn't carry, since 0 is a legal value for each
    // of them.
    EXPECT_EQ(r.pid, -1);
    EXPECT_EQ(r.dcs, -1);
    EXPECT_EQ(r.udl, -1);
    // The type is the low two bits of the first octet after the service centre field: 0x06 & 3 =
    // 2.
    EXPECT_EQ(message_type(hex.data(), hex.size()), 2);
}

// Below 0x80, each block of 0x20 values is one class. Within a block come the defined values, then
// reserved ones, and from offset 0x10 the ones specific to the service centre. The table holds the
// edges of these ranges: 0x49 is the last defined failure and 0x4A the first reserved one. 0x80
// and 0xFF count as given up and reserved, although their low bits alone would suggest otherwise.
TEST(StatusReport, StatusClassesAndKinds) {
    const struct {
        unsigned st;
        int cls, kind;
    } cases[] = {
        {0x00, TELVANE_ST_DELIVERED, TELVANE_ST_DEFINED},    {0x01, TELVANE_ST_DELIVERED, TELVANE_ST_DEFINED},
        {0x02, TELVANE_ST_DELIVERED, TELVANE_ST_DEFINED},    {0x03, TELVANE_ST_DELIVERED, TELVANE_ST_RESERVED},
        {0x0F, TELVANE_ST_DELIVERED, TELVANE_ST_RESERVED},   {0x10, TELVANE_ST_DELIVERED, TELVANE_ST_SC_SPECIFIC},
        {0x1F, TELVANE_ST_DELIVERED, TELVANE_ST_SC_SPECIFIC}, {0x20, TELVANE_ST_TRYING, TELVANE_ST_DEFINED},
        {0x25, TELVANE_ST_TRYING, TELVANE_ST_DEFINED},       {0x26, TELVANE_ST_TRYING, TELVANE_ST_RESERVED},
        {0x2F, TELVANE_ST_TRYING, TELVANE_ST_RESERVED},      {0x30, TELVANE_ST_TRYING, TELVANE_ST_SC_SPECIFIC},
        {0x3F, TELVANE_ST_TRYING, TELVANE_ST_SC_SPECIFIC},   {0x40, TELVANE_ST_FAILED, TELVANE_ST_DEFINED},
        {0x49, TELVANE_ST_FAILED, TELVANE_ST_DEFINED},       {0x4A, TELVANE_ST_FAILED, TELVANE_ST_RESERVED},
        {0x4F, TELVANE_ST_FAILED, TELVANE_ST_RESERVED},      {0x50, TELVANE_ST_FAILED, TELVANE_ST_SC_SPECIFIC},
        {0x5F, TELVANE_ST_FAILED, TELVANE_ST_SC_SPECIFIC},   {0x60, TELVANE_ST_GAVE_UP, TELVANE_ST_DEFINED},
        {0x65, TELVANE_ST_GAVE_UP, TELVANE_ST_DEFINED},      {0x66, TELVANE_ST_GAVE_UP, TELVANE_ST_RESERVED},
        {0x6F, TELVANE_ST_GAVE_UP, TELVANE_ST_RESERVED},     {0x70, TELVANE_ST_GAVE_UP, TELVANE_ST_SC_SPECIFIC},
        {0x7F, TELVANE_ST_GAVE_UP, TELVANE_ST_SC_SPECIFIC},  {0x80, TELVANE_ST_GAVE_UP, TELVANE_ST_RESERVED},
        {0xFF, TELVANE_ST_GAVE_UP, TELVANE_ST_RESERVED},
    };
    for (const auto &c : cases) {
        ReportPdu p;
        p.st = c.st;
        const StatusReport r = decode_ok(report_hex(p));
        EXPECT_EQ(r.st, c.st);
        EXPECT_EQ(status_class(r.st), c.cls) << std::hex << c.st;
        EXPECT_EQ(status_kind(r.st), c.kind) << std::hex << c.st;
    }
}

// Only the international type 0x91 puts a plus sign before the digits; 0xA1 and 0x81 leave them
// bare. Odd and even digit counts are both present because an odd count needs a filler semi-octet.
// Twenty digits is the longest accepted recipient; MalformedPdus checks that 21 are refused.
TEST(StatusReport, RecipientForms) {
    const struct {
        const char *name;
        std::string digits;
        unsigned type;
        const char *expected;
    } cases[] = {
        {"international", "8613912345678", 0x91, "+8613912345678"},
        {"national", "13912345678", 0xA1, "13912345678"},
        {"unknown type", "13912345678", 0x81, "13912345678"},
        {"even count", "10086100", 0x81, "10086100"},
        {"short code", "1", 0x81, "1"},
        {"star hash and letters", "*21#", 0x81, "*21#"},
        {"twenty digits", "12345678901234567890", 0x91, "+12345678901234567890"},
        {"empty", "", 0x81, ""},
    };
    for (const auto &c : cases) {
        ReportPdu p;
        p.ra = c.digits;
        p.ra_type = c.type;
        EXPECT_STREQ(decode_ok(report_hex(p)).recipient, c.expected) << c.name;
    }
    // Alphanumeric: "Info", four septets packed in four octets (7 semi-octets).
    const std::string alnum = "0006" "05" "07D0" "49B7F90D" "61121610153032" "61121610154532" "00";
    // Septets fill each octet from the low bits up. The first is 0x49, 'I'. The second takes the
    // low six bits of 0xB7, shifted left by one, plus the top bit of 0x49: 0x37 * 2 + 0 = 0x6E,
    // 'n'.
    EXPECT_STREQ(decode_ok(alnum).recipient, "Info");
    // Semi-octets C D E are the letters a b c.
    const std::string abc = "0006" "05" "03" "81" "DCFE" "61121610153032" "61121610154532" "00";
    // DC FE swaps to C D E F; the length of 3 leaves the F as filler.
    EXPECT_STREQ(decode_ok(abc).recipient, "abc");
}

// The digits are given in reading order, year to zone, and the swapped form is made by report_hex.
// The top bit of the zone's tens digit is the sign: 88 is the sign plus 08, so -8, and 79 is the
// largest value that leaves the bit clear. A hex digit in any field empties the whole time stamp,
// including valid, but the report itself still decodes, because the status is useful without its
// time.
TEST(StatusReport, TimeStamps) {
    const struct {
        const char *name, *digits;
        TelvaneTime expected;
    } cases[] = {
        {"east of gmt", "61121610153032", {61, 12, 16, 10, 15, 30, 32, 1}},
        {"west of gmt (sign bit)", "08052111000088", {8, 5, 21, 11, 0, 0, -8, 1}},
        {"gmt", "99123123595900", {99, 12, 31, 23, 59, 59, 0, 1}},
        {"largest zone", "00010100000079", {0, 1, 1, 0, 0, 0, 79, 1}},
        {"hex digit in the hour", "611216A0153032", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"hex digit in the zone", "6112161015302F", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        ReportPdu p;
        p.dt = c.digits;
        const TelvaneTime t = decode_ok(report_hex(p)).dt;
        // Comparing the bytes covers all eight fields at once, and relies on the struct having no
        // padding.
        EXPECT_EQ(std::memcmp(&t, &c.expected, sizeof t), 0)
            << c.name << ": " << int(t.year) << "/" << int(t.month) << "/" << int(t.day) << " " << int(t.hour) << ":"
            << int(t.minute) << ":" << int(t.second) << " zone " << int(t.zone) << " valid " << int(t.valid);
    }
}

// The tail follows the status octet and begins with the parameter indicator: bit 0 announces the
// pid, bit 1 the dcs, bit 2 the user data, and bit 7 a further indicator octet. In 07 00 08 04
// 4F60597D all three are present: pid 0, dcs 8 and 4 octets of user data. When an announced part
// is missing or cut short, all three values go back to -1, even those already read, as in 06 08 04
// 4F60, where the dcs was complete.
TEST(StatusReport, ParameterIndicatorVariants) {
    const struct {
        const char *name, *tail;
        int pid, dcs, udl;
    } cases[] = {
        {"none", "", -1, -1, -1},
        {"indicator zero", "00", -1, -1, -1},
        {"pid only", "0100", 0, -1, -1},
        {"dcs only", "0208", -1, 8, -1},
        {"pid and dcs", "030008", 0, 8, -1},
        {"udl, default alphabet, 5 septets in 5 octets", "04" "05" "C8329BFD06", -1, -1, 5},
        {"all, ucs2 two units", "07" "00" "08" "04" "4F60597D", 0, 8, 4},
        {"all, 8-bit three octets", "07" "00" "04" "03" "010203", 0, 4, 3},
        {"udl zero", "0400", -1, -1, 0},
        {"an extension octet", "8300" "00" "08", 0, 8, -1},
        {"reserved bits ignored", "7B" "00" "08", 0, 8, -1},
        {"trailing octets ignored", "0100FFFF", 0, -1, -1},
        {"pid announced, missing", "01", -1, -1, -1},
        {"user data short", "04" "05" "C8329B", -1, -1, -1},
        {"ucs2 user data short", "06" "08" "04" "4F60", -1, -1, -1},
        {"extension never ends", "8080", -1, -1, -1},
        {"compressed default alphabet counts octets", "06" "20" "03" "010203", -1, 0x20, 3},
        {"odd hex at the end", "0", -1, -1, -1},
    };
    for (const auto &c : cases) {
        ReportPdu p;
        p.tail = c.tail;
        const StatusReport r = decode_ok(report_hex(p));
        EXPECT_EQ(r.pid, c.pid) << c.name;
        EXPECT_EQ(r.dcs, c.dcs) << c.name;
        EXPECT_EQ(r.udl, c.udl) << c.name;
        // A damaged tail must not cost the caller the delivery status that precedes it.
        EXPECT_EQ(r.st, 0u) << c.name;
    }
}

// For the default alphabet udl counts septets, so the octets are udl * 7 / 8 rounded up: 9 septets
// are 63 bits and need 8 octets. For 8-bit, UCS-2 and compressed text udl is already in octets, so
// 0x24 with 10 gives 10, not 9. 0x0C and 0x80 are measured as the default alphabet.
TEST(StatusReport, UserDataOctetsPerCoding) {
    const struct {
        unsigned dcs, udl;
        std::size_t octets;
    } cases[] = {
        {0x00, 160, 140}, {0x00, 8, 7}, {0x00, 9, 8}, {0x04, 140, 140}, {0x08, 70, 70}, {0x0C, 8, 7},
        {0x24, 10, 10},   {0x40, 8, 7}, {0x48, 6, 6},  {0x80, 8, 7},     {0xC0, 8, 7},  {0xD0, 8, 7},
        {0xE0, 6, 6},     {0xF0, 8, 7}, {0xF4, 6, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(user_data_octets(static_cast<std::uint8_t>(c.dcs), static_cast<std::uint8_t>(c.udl)), c.octets)
            << std::hex << c.dcs;
}

TEST(StatusReport, ServiceCentreFieldAndQualifier) {
    ReportPdu p;
    // The leading 08 counts the octets of the service centre field that follow, so the report
    // proper starts nine octets in.
    p.smsc = "0891683108100005F0";
    p.first = 0x26;  // TP-SRQ: reports on a command
    // The largest value of one octet, which would turn negative if it were read as signed.
    p.mr = 255;
    const StatusReport r = decode_ok(report_hex(p));
    EXPECT_EQ(r.mr, 255);
    EXPECT_TRUE(r.srq());
    EXPECT_STREQ(r.recipient, "+8613912345678");
}

TEST(StatusReport, MalformedPdus) {
    // The cuts below depend on this PDU's positions: 0 service centre length, 2 first octet, 4
    // reference, 6 recipient length, 8 recipient type, 10 to 23 the 13 digits with filler, 24 to
    // 37 the first time stamp, 38 to 51 the discharge time, 52 the status. Cutting at 30 therefore
    // ends inside the first time stamp, and at 50 one octet before the end of the second. A change
    // to the defaults of ReportPdu moves these points.
    const std::string good = report_hex(ReportPdu{});
    ReportPdu long_address;
    long_address.ra = "123456789012345678901";
    ReportPdu filler_inside;
    filler_inside.ra = "12345";
    std::string filler_hex = report_hex(filler_inside);
    // Index 11, not 10, because the first digit is the low semi-octet of its octet. Filler is
    // accepted only after the last digit.
    filler_hex[11] = 'F';  // the first digit's semi-octet
    const struct {
        const char *name;
        std::string hex;
        ReportError expected;
    } cases[] = {
        {"empty", "", ReportError::truncated},
        {"service centre only", "00", ReportError::truncated},
        {"service centre longer than the text", "08916831", ReportError::truncated},
        {"service centre of 13 octets", "0D" + std::string(26, '1') + good.substr(2), ReportError::smsc},
        {"a deliver", "0004" + good.substr(4), ReportError::not_a_report},
        {"a submit", "0001" + good.substr(4), ReportError::not_a_report},
        {"reserved type", "0003" + good.substr(4), ReportError::not_a_report},
        {"no reference", "0006", ReportError::truncated},
        {"recipient cut", good.substr(0, 12), ReportError::truncated},
        {"recipient of 21 digits", report_hex(long_address), ReportError::address},
        {"filler inside the digits", filler_hex, ReportError::address},
        {"time stamp cut", good.substr(0, 30), ReportError::truncated},
        {"discharge time cut", good.substr(0, 50), ReportError::truncated},
        {"no status", good.substr(0, good.size() - 2), ReportError::truncated},
        {"half a status", good.substr(0, good.size() - 1), ReportError::truncated},
        {"not hex in the time", good.substr(0, 30) + "G" + good.substr(31), ReportError::truncated},
        {"not hex at all", "zz", ReportError::truncated},
    };
    for (const auto &c : cases) {
        StatusReport r;
        r.mr = 77;  // left as it was on failure
        EXPECT_EQ(decode_status_report(c.hex.data(), c.hex.size(), r), c.expected) << c.name;
        EXPECT_EQ(r.mr, 77) << c.name;
    }
    StatusReport r;
    // A null pointer must be refused even when the length claims there is text.
    EXPECT_EQ(decode_status_report(nullptr, 10, r), ReportError::truncated);
    EXPECT_EQ(message_type(nullptr, 0), -1);
    EXPECT_EQ(message_type("0004", 4), 0);
    // 0x11 & 3 = 1: the higher bits are flags and don't affect the type.
    EXPECT_EQ(message_type("0011", 4), 1);
}

}  // namespace
}  // namespace telvane::pdu
