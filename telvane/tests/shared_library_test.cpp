// The exported interface of libTelvane.so, as an application calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sim_modem.hpp"
#include "telvane.h"

namespace telvane::test {
namespace {

// Two characters of two bytes each in code page 936. The inbox line in FullSession carries the
// same text in UTF-8, so a match on receipt proves the conversion.
const char kNiHao[] = "\xc4\xe3\xba\xc3";
const char kSent[] = "\xb7\xa2\xcb\xcd\xb3\xc9\xb9\xa6";

TEST(Exports, LayoutsAndVersion) {
    // Callers are compiled against these layouts, so no padding may appear. MessageList is 4 + 51
    // * 226 = 11530 bytes, and text has 225 - 64 = 161 bytes, room for 160 and a terminator.
    EXPECT_EQ(sizeof(ModemInfo), 18u);
    EXPECT_EQ(offsetof(ModemInfo, smscNumber), 4u);
    EXPECT_EQ(sizeof(MessageRecord), 226u);
    EXPECT_EQ(offsetof(MessageRecord, peerNumber), 16u);
    EXPECT_EQ(offsetof(MessageRecord, protocolId), 46u);
    EXPECT_EQ(offsetof(MessageRecord, codingScheme), 47u);
    EXPECT_EQ(offsetof(MessageRecord, timestamp), 48u);
    EXPECT_EQ(offsetof(MessageRecord, text), 64u);
    EXPECT_EQ(offsetof(MessageRecord, storageIndex), 225u);
    EXPECT_EQ(sizeof(MessageList), 11530u);
    EXPECT_EQ(offsetof(MessageList, records), 4u);
    char v[20];
    // The fill makes a missing terminator show up in the string comparison. The expected 14 is the
    // 13 characters of the version plus one.
    std::memset(v, 'x', sizeof v);
    EXPECT_EQ(GetVerInfo(v), 14);
    EXPECT_STREQ(v, "4.04-08.05.20");
    EXPECT_EQ(hOpenComm("/dev/telvane-none"), nullptr);
    EXPECT_EQ(bCloseComm(nullptr), 0);
}

TEST(Exports, FullSession) {
    SimModem m({}, {"index=4 from=+8613912345678 enc=ucs2 text=\xe4\xbd\xa0\xe5\xa5\xbd"});
    ASSERT_TRUE(m.running());
    void *port = hOpenComm(m.path().c_str());
    ASSERT_NE(port, nullptr);
    // A port that is already open can't be opened a second time.
    EXPECT_EQ(hOpenComm(m.path().c_str()), nullptr);

    EXPECT_EQ(bWriteComm(port, "AT\r", 3), 1);
    char raw[64] = {};
    // The echo "AT\r" is 3 bytes and the answer "\r\nOK\r\n" is 6. Reading one byte less than the
    // zeroed buffer holds keeps it terminated.
    EXPECT_EQ(iReadComm(port, raw, sizeof raw - 1), 9);
    EXPECT_STREQ(raw, "AT\r\r\nOK\r\n");

    ModemInfo info{};
    char status[TELVANE_STATUS_SIZE] = {};
    ASSERT_EQ(bAutoInit(port, &info, 0, status), 1);
    EXPECT_STREQ(info.smscNumber, "8613800100500");

    // bSendMsg rewrites number in place with the 86 prefix, so the array needs spare room.
    char number[32] = "13912345678", rest[TELVANE_REST_SIZE];
    EXPECT_EQ(bSendMsg(port, kNiHao, number, info.smscNumber, rest, 0, status), 1);
    EXPECT_STREQ(status, kSent);
    EXPECT_STREQ(number, "8613912345678");

    static MessageList list;
    ASSERT_EQ(iRecvMsg(port, &list, 0, 0), 1);
    EXPECT_EQ(list.count, 1);
    EXPECT_STREQ(list.records[0].text, kNiHao);
    EXPECT_STREQ(list.records[0].peerNumber, "13912345678");
    // The index is stored as a character, not as the number 4.
    EXPECT_EQ(list.records[0].storageIndex, '4');

    // Cleared so that the success text can't be left over from bSendMsg.
    std::memset(status, 0, sizeof status);
    EXPECT_EQ(bSendWapPush(port, "13912345678", kNiHao, "example.cn", status), 1);
    EXPECT_STREQ(status, kSent);
    EXPECT_EQ(bCloseComm(port), 1);
    EXPECT_EQ(m.lines("SUBMIT mode=pdu").size(), 2u);
}

}  // namespace
}  // namespace telvane::test
