// The serial link and bAutoInit against the simulated modem.
#include <sys/wait.h>
#include <unistd.h>

#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

TEST(Port, OpenIsExclusive) {
    SimModem m;
    ASSERT_TRUE(m.running());
    Handle h = open_comm(m.path().c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(open_comm(m.path().c_str()), nullptr) << "a second open in this process";
    pid_t child = fork();
    if (child == 0) _exit(open_comm(m.path().c_str()) == nullptr ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an open from another process";
    EXPECT_TRUE(close_comm(h));
    // Free again; a name without a leading slash is taken under /dev/.
    ASSERT_EQ(m.path().compare(0, 5, "/dev/"), 0);
    h = open_comm(m.path().substr(5).c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(close_comm(h));
}

TEST(Port, RawWriteAndRead) {
    Session s;
    ASSERT_TRUE(s.ready());
    EXPECT_TRUE(write_comm(s.port, "AT\r", 3));
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    int n = read_comm(s.port, buf, 63);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "AT\r\r\nOK\r\n");
    // A silent line: nothing, the first four bytes zero, the rest untouched.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(read_comm(s.port, buf, 16), 0);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    EXPECT_EQ(std::string(buf + 4, 12), std::string(12, 'x'));
    // A reply split into pieces of 4 bytes 10 ms apart still arrives in one read
    // (gaps under the 100 ms interval, all within 500 + 256 ms).
    s.modem.control("fault split 4 10");
    EXPECT_TRUE(write_comm(s.port, "AT+CSCA?\r", 9));
    char big[256];
    n = read_comm(s.port, big, sizeof big);
    EXPECT_EQ(std::string(big, n > 0 ? n : 0), "AT+CSCA?\r\r\n+CSCA: \"+8613800100500\",145\r\n\r\nOK\r\n");
    // A gap longer than the interval ends the read early.
    s.modem.control("fault clear");
    s.modem.control("fault match=AT+CSCA? delay 300");
    EXPECT_TRUE(write_comm(s.port, "AT+CSCA?\r", 9));
    n = read_comm(s.port, big, sizeof big);
    EXPECT_EQ(std::string(big, n > 0 ? n : 0), "AT+CSCA?\r");
}

struct InitCase {
    const char *name;
    std::vector<std::string> options;
    int text_mode;
    bool result;
    const char *status;   // nullptr: untouched
    const char *smsc;     // expected smscNumber on success
    bool flag;            // bSMSFormatPDU afterwards
    const char *format;   // the format command sent
};
// Test names show the case name, not the bytes of the case.
void PrintTo(const InitCase &c, std::ostream *os) { *os << c.name; }


class AutoInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(AutoInit, Dialogue) {
    const InitCase &c = GetParam();
    Session s(c.options);
    ASSERT_TRUE(s.ready());
    bSMSFormatPDU = !c.flag;
    ModemInfo info;
    std::memset(&info, 0x5A, sizeof info);
    char status[TELVANE_STATUS_SIZE];
    std::strcpy(status, "untouched");
    EXPECT_EQ(auto_init(s.port, &info, c.text_mode, status), c.result);
    EXPECT_EQ(bSMSFormatPDU.load(), c.flag);
    EXPECT_STREQ(status, c.status != nullptr ? c.status : "untouched");
    if (c.result) {
        EXPECT_EQ(info.baudRate, 9600);
        EXPECT_STREQ(info.smscNumber, c.smsc);
    } else {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&info);
        for (std::size_t i = 0; i < sizeof info; ++i) EXPECT_EQ(bytes[i], 0x5A);
    }
    auto cmds = s.commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], "AT");
    EXPECT_EQ(cmds[1], "ATE1");
    EXPECT_EQ(cmds[2], c.format);
    if (c.result) {
        EXPECT_EQ(cmds.back(), "AT+CSCA?");
    }
}

const InitCase kInitCases[] = {
    {"pdu", {}, 0, true, nullptr, "8613800100500", true, "AT+CMGF=0"},
    {"text_from_echo_off", {"--no-echo"}, 1, true, nullptr, "8613800100500", false, "AT+CMGF=1"},
    {"any_nonzero_is_text", {}, 7, true, nullptr, "8613800100500", false, "AT+CMGF=1"},
    {"shorter_smsc_brings_quote", {"--smsc", "+8613800100"}, 0, true, nullptr, "8613800100\",1", true,
     "AT+CMGF=0"},
    {"text_refused", {"--fault", "match=AT+CMGF=1 error"}, 1, false, texts::kCmgfTimeout, nullptr, false,
     "AT+CMGF=1"},
    {"format_answer_too_late", {"--fault", "match=AT+CMGF delay 6000"}, 0, false, texts::kCmgfTimeout, nullptr,
     true, "AT+CMGF=0"},
    {"noise_with_nul_before_ok", {"--fault", "match=AT+CMGF garbage \\x00\\x00\\xFF~~"}, 0, true, nullptr,
     "8613800100500", true, "AT+CMGF=0"},
    {"csca_silent", {"--fault", "match=AT+CSCA? silence"}, 0, false, texts::kCscaTimeout, nullptr, true,
     "AT+CMGF=0"},
    {"smsc_without_plus", {"--smsc", "13800100500"}, 0, false, texts::kCscaTimeout, nullptr, true, "AT+CMGF=0"},
    {"replies_in_small_pieces", {"--fault", "split 3 10"}, 0, true, nullptr, "8613800100500", true, "AT+CMGF=0"},
};
INSTANTIATE_TEST_SUITE_P(Modem, AutoInit, ::testing::ValuesIn(kInitCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace telvane::test
