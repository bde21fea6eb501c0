// bSendWapPush: the PDU as the simulated modem received and decoded it, and
// the WBXML read back by an independent decoder (wbxml2xml).
#include <fstream>

#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

// Turns pairs of hex digits into bytes, "4142" into "AB". An odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string from_hex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The WBXML body decoded by wbxml2xml.
std::string wbxml_to_xml(const std::string &wbxml) {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/telvane-wbxml-XXXXXX";
    if (mkdtemp(dir) == nullptr) return {};
    std::string in = std::string(dir) + "/si.wbxml", out = std::string(dir) + "/si.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the decoder opens it.
    std::ofstream(in, std::ios::binary) << wbxml;
    // -m 0 asks for compact output without indentation, which the exact search in the caller
    // depends on. The exit status is not looked at: if the tool is absent or fails, the result is
    // an empty or useless text and the caller's search fails.
    run_command("wbxml2xml -m 0 -o " + out + " " + in + " >/dev/null 2>&1");
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string xml((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
    return xml;
}

TEST(WapPush, ServiceIndicationOctetByOctet) {
    Session s;
    ASSERT_TRUE(s.ready());
    const std::string url = "abc.cn/x/y";
    char status[TELVANE_STATUS_SIZE] = {};
    EXPECT_TRUE(send_wap_push(s.port, "13912345678", kNiHaoGbk.c_str(), url.c_str(), status));
    EXPECT_STREQ(status, texts::kSent);
    // The PDU is 134 hex digits, 67 octets; without the single service centre octet "00" that
    // makes 66. No AT+CMGF is sent, as the modem already starts in PDU format.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGS=66"}));

    // The user data length 34 hex is 52 octets: 36 of headers and markup, 10 of URL and 6 of
    // title. The title arrives in GBK and goes out in UTF-8. The number keeps its 11 digits, with
    // no 86 put in front as send_msg does.
    const std::string expected = "00" "51" "00" "0B" "A1" "3119325476F8" "00" "F5" "A7" "34"
                                 "0B" "05040B8423F0" "0003030101"
                                 "29" "06" "06" "03AE81EA" "8DCA"
                                 "02056A00" "45" "C6" "08" "0C" "03" + to_hex(url) + "00" "01"
                                 "03" + to_hex(kNiHaoUtf8) + "00" "01" "01";
    auto pdu = s.modem.lines("SUBMIT-PDU ");
    ASSERT_EQ(pdu.size(), 1u);
    EXPECT_EQ(pdu[0].substr(11), expected);
    EXPECT_EQ(pdu[0].size() - 11, 134u);

    auto submit = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(submit.size(), 1u);
    EXPECT_EQ(SimModem::field(submit[0], "da"), "13912345678");
    EXPECT_EQ(SimModem::field(submit[0], "da_toa"), "A1");
    EXPECT_EQ(SimModem::field(submit[0], "dcs"), "F5");
    EXPECT_EQ(SimModem::field(submit[0], "vp"), "A7");
    EXPECT_EQ(SimModem::field(submit[0], "udl"), "52");
    auto ports = s.modem.lines("SUBMIT-UDH iei=05");
    ASSERT_EQ(ports.size(), 1u);
    // The ports stand in the header as 0B84 and 23F0, which are 2948 and 9200.
    EXPECT_EQ(SimModem::field(ports[0], "dst_port"), "2948");
    EXPECT_EQ(SimModem::field(ports[0], "src_port"), "9200");

    auto wsp = s.modem.lines("SUBMIT-WSP ");
    ASSERT_EQ(wsp.size(), 1u);
    std::string xml = wbxml_to_xml(from_hex(SimModem::field(wsp[0], "body")));
    EXPECT_NE(xml.find("<si><indication action=\"signal-high\" href=\"http://abc.cn/x/y\">" + kNiHaoUtf8 +
                       "</indication></si>"),
              std::string::npos)
        << xml;
}

TEST(WapPush, HundredOctetsOfTexts) {
    Session s;
    ASSERT_TRUE(s.ready());
    char status[TELVANE_STATUS_SIZE] = {};
    // 40 ASCII URL octets and 20 Chinese characters (60 UTF-8 octets).
    std::string url(40, 'u'), title = repeat(kNiHaoGbk, 10);
    EXPECT_TRUE(send_wap_push(s.port, "13912345678", title.c_str(), url.c_str(), status));
    auto submit = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(submit.size(), 1u);
    // 36 fixed octets and 100 of texts make 136. Counted in GBK the title would be just 40 octets,
    // so this also shows that the UTF-8 length is used.
    EXPECT_EQ(SimModem::field(submit[0], "udl"), "136");
    // Exactly 104 octets (98 + two Chinese characters) still fit: 140 octets of user data.
    std::string longest_url(98, 'w');
    EXPECT_TRUE(send_wap_push(s.port, "13912345678", kNiHaoGbk.c_str(), longest_url.c_str(), status));
    // The log runs from the start of the session, so the second push is entry 1.
    submit = s.modem.lines("SUBMIT mode=pdu");
    ASSERT_EQ(submit.size(), 2u);
    EXPECT_EQ(SimModem::field(submit[1], "udl"), "140");
    // AT+CMGS is the user data length plus 14 octets of header: 136 gives 150 and 140 gives 154.
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"AT+CMGS=150", "AT+CMGS=154"}));
}

TEST(WapPush, RefusalsWriteNothing) {
    Session s;
    ASSERT_TRUE(s.ready());
    struct {
        const char *number, *title, *url, *status;
    } cases[] = {
        {"13912345678", "", "", texts::kEmptyTitle},
        {"13912345678", "t", "", texts::kEmptyUrl},
        {"1391234567", "t", "u", texts::kNumberNot11},
        {"139123456789", "t", "u", texts::kNumberNot11},
        {"", "t", "u", texts::kNumberNot11},
    };
    // The first case has both texts empty and expects the title's message, so the title is checked
    // before the URL. The numbers have 10, 12 and no digits, since exactly 11 are required.
    for (const auto &c : cases) {
        char status[TELVANE_STATUS_SIZE] = {};
        EXPECT_FALSE(send_wap_push(s.port, c.number, c.title, c.url, status)) << c.status;
        EXPECT_STREQ(status, c.status);
    }
    // Texts over 104 UTF-8 octets do not fit one message: refused.
    std::string long_url(100, 'u'), title = repeat(kNiHaoGbk, 1);  // 100 + 6 octets
    char status[TELVANE_STATUS_SIZE] = {};
    // In GBK the two texts would be 100 + 4 = 104 octets and just fit; it is the 106 octets of
    // UTF-8 that are refused.
    EXPECT_FALSE(send_wap_push(s.port, "13912345678", title.c_str(), long_url.c_str(), status));
    EXPECT_STREQ(status, texts::kPushTooLong);
    std::string huge(5000, 'h');
    // status still holds the text of the call before, so an equal text afterwards shows that
    // nothing was appended to it.
    EXPECT_FALSE(send_wap_push(s.port, "13912345678", huge.c_str(), huge.c_str(), status));
    EXPECT_STREQ(status, texts::kPushTooLong);
    EXPECT_TRUE(s.commands().empty());
}

// A fault for the modem and the whole status text expected after it; unlike send_msg,
// send_wap_push leaves no trail of steps.
struct PushFault {
    const char *name, *fault, *status;
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const PushFault &c, std::ostream *os) { *os << c.name; }

class WapPushFault : public ::testing::TestWithParam<PushFault> {};

TEST_P(WapPushFault, Outcome) {
    Session s({"--fault", GetParam().fault});
    ASSERT_TRUE(s.ready());
    char status[TELVANE_STATUS_SIZE] = {};
    EXPECT_FALSE(send_wap_push(s.port, "13912345678", "t", "u", status));
    EXPECT_STREQ(status, GetParam().status);
}

// SUBMIT faults strike after the PDU has been handed over. An error gives the same text with or
// without a code, so the code does not reach the caller; silence is reported as a timeout.
const PushFault kPushFaults[] = {
    {"cms_error", "match=SUBMIT error 500", texts::kCmsError},
    {"plain_error", "match=SUBMIT error", texts::kCmsError},
    {"silent", "match=SUBMIT silence", texts::kSendTimeout},
};
INSTANTIATE_TEST_SUITE_P(Modem, WapPushFault, ::testing::ValuesIn(kPushFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvane::test
