// Marker search, status texts, reply windows and the version text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io.hpp"
#include "telvane.h"

namespace telvane {
namespace {

// Exercises the helpers beneath the modem dialogues: finding a marker in a reply, writing status
// and version texts, keeping the newest bytes of a stream, and refusing bad port arguments.
// Several tests fill a buffer with a known byte first, so that a write beyond the permitted range
// shows up.
TEST(FindStr, Table) {
    struct {
        const char *text, *pattern;
        int expected;
    } cases[] = {
        {"", "OK", -255},
        {"\r\nOK\r\n", "OK", 3},
        {"OK", "OK", 1},
        {"AT+CMGF=0\r\r\nOK\r\n", "OK", 13},
        {"\r\n+CMGS: 12\r\n\r\nOK\r\n", "+CMGS:", 3},
        {"ERROR", "OK", -1},
        {"\r\n+CMS ERROR: 500\r\n", "ERROR", 8},
    };
    // A hit is a position counted from 1: in "AT+CMGF=0\r\r\nOK\r\n" twelve characters precede OK,
    // giving 13. A miss gives -1, and an empty or null text gives -255, so a caller can test the
    // sign alone.
    for (const auto &c : cases) EXPECT_EQ(iFindStr(c.text, c.pattern), c.expected) << c.text;
    EXPECT_LT(iFindStr("ERROR", "OK"), 0);
    EXPECT_EQ(iFindStr(nullptr, "OK"), -255);
}

TEST(Version, TextAndLength) {
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    // 13 characters plus the terminator make 14, so buf[14] is the first byte that must stay
    // untouched.
    EXPECT_EQ(get_ver_info(buf), 14);
    EXPECT_STREQ(buf, "4.04-08.05.20");
    EXPECT_EQ(buf[14], 'x');
}

TEST(StatusText, NeverPastItsBuffer) {
    char buf[TELVANE_STATUS_SIZE + 8];
    std::memset(buf, 'x', sizeof buf);
    Status st(buf);
    st.set("abc");
    EXPECT_STREQ(buf, "abc");
    std::string big(400, 'y');
    st.append(big.c_str());
    // The 400 characters are cut so that the terminator takes the last byte of the status size;
    // the 8 spare bytes behind it must keep their 'x'.
    EXPECT_EQ(std::strlen(buf), TELVANE_STATUS_SIZE - 1u);
    for (std::size_t i = TELVANE_STATUS_SIZE; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'x');
    // Earlier content without a terminator inside the buffer is cut, not run over.
    std::memset(buf, 'z', sizeof buf);
    Status(buf).append("more");
    EXPECT_EQ(buf[TELVANE_STATUS_SIZE - 1], '\0');
    EXPECT_EQ(buf[TELVANE_STATUS_SIZE], 'z');
    // A null buffer is ignored.
    Status(nullptr).set("x");
}

TEST(ReplyWindow, KeepsTheNewestBytes) {
    Window<8> w;
    w.append("abc", 3);
    EXPECT_STREQ(w.text(), "abc");
    w.append("defgh", 5);
    EXPECT_STREQ(w.text(), "abcdefgh");
    // The window is already full, so two new bytes push out the two oldest, "ab". The ten-byte
    // append further down exceeds the whole window and leaves only its own last eight.
    w.append("ij", 2);
    EXPECT_STREQ(w.text(), "cdefghij");
    w.append("0123456789", 10);
    EXPECT_STREQ(w.text(), "23456789");
    EXPECT_EQ(w.size(), 8u);
    w.clear();
    EXPECT_STREQ(w.text(), "");
}

TEST(ReplyWindow, MarkerAcrossReadsIsFound) {
    // A long stream without the marker, then the marker split over two reads.
    Window<64> w;
    // 450 bytes overflow the 64-byte window many times, so the 18-byte marker has to survive in a
    // window that is already dropping data.
    for (int i = 0; i < 50; ++i) w.append("garbage\r\n", 9);
    w.append("AT+CMGD=1,4\r\r", 13);
    w.append("\nOK\r\n", 5);
    EXPECT_TRUE(contains(w.text(), "AT+CMGD=1,4\r\r\nOK\r\n"));
}

TEST(PortOps, NullAndNegativeArgumentsAreRefused) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // Even a refused read clears the start of the buffer, here four bytes and no more, so old
    // content does not pass for a reply. With a size of 2 the clearing must stay within two bytes.
    EXPECT_EQ(read_comm(nullptr, buf, 8), 0);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    EXPECT_EQ(buf[4], 'x');
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(read_comm(nullptr, buf, 2), 0);
    EXPECT_EQ(buf[2], 'x');
    EXPECT_EQ(read_comm(nullptr, buf, -1), 0);
    EXPECT_FALSE(write_comm(nullptr, "AT\r", 3));
    EXPECT_FALSE(close_comm(nullptr));
    EXPECT_EQ(open_comm(nullptr), nullptr);
}

}  // namespace
}  // namespace telvane
