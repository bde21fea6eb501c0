// A Windows program that drives Telvane.dll through a COM port: the check of
// the Windows build under Wine. Prints one line per step; texts in hex.
//   telvane_wine_demo COMn
#include <cstdio>
#include <cstring>

#include "telvane.h"

namespace {

void print_hex(const char *label, const char *text) {
    std::printf("%s ", label);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) std::printf("%02X", *p);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: telvane_wine_demo COMn\n");
        return 2;
    }
    char version[TELVANE_VERSION_SIZE] = {};
    std::printf("version %d %s\n", GetVerInfo(version), version);

    void *port = hOpenComm(argv[1]);
    std::printf("open %s\n", port != nullptr ? "ok" : "failed");
    if (port == nullptr) return 1;

    // The raw operations, exported under their C++ names.
    char raw[64] = {};
    int wrote = bWriteComm(port, "AT\r", 3);
    int got = iReadComm(port, raw, sizeof raw - 1);
    std::printf("raw %d %d\n", wrote, got);
    print_hex("reply", raw);

    ModemInfo info;
    std::memset(&info, 0, sizeof info);
    char status[TELVANE_STATUS_SIZE] = {};
    int ok = bAutoInit(port, &info, 0, status);
    std::printf("init %d %d %s\n", ok, info.baudRate, info.smscNumber);

    // "你好，世界" in the ANSI code page (936).
    char number[32] = "13912345678";
    char rest[TELVANE_REST_SIZE] = {};
    std::memset(status, 0, sizeof status);
    ok = bSendMsg(port, "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7", number, info.smscNumber, rest, 0, status);
    std::printf("send %d %s\n", ok, number);
    print_hex("status", status);

    static MessageList list;
    int count = iRecvMsg(port, &list, 0, 0);
    std::printf("recv %d\n", count);
    for (int i = 0; i < count && i < TELVANE_MAX_RECORDS; ++i) {
        const MessageRecord &r = list.records[i];
        std::printf("msg %c %s %s %d\n", r.storageIndex, r.peerNumber, r.timestamp, r.codingScheme);
        print_hex("text", r.text);
    }
    std::printf("close %d\n", bCloseComm(port));

    // A name beginning with a backslash is a complete device path.
    char path[64];
    std::snprintf(path, sizeof path, "\\\\.\\%s", argv[1]);
    port = hOpenComm(path);
    std::printf("reopen %s %s\n", path, port != nullptr ? "ok" : "failed");
    if (port != nullptr) bCloseComm(port);

    // Responsive mode on the same line: paced by the modem's answers.
    port = hOpenComm(argv[1]);
    if (port == nullptr) return 1;
    std::printf("resp on %d\n", bSetResponsive(port, 1));
    std::memset(&info, 0, sizeof info);
    ok = bAutoInit(port, &info, 0, status);
    std::printf("resp init %d %s\n", ok, info.smscNumber);
    std::strcpy(number, "13912345678");
    ok = bSendMsg(port, "\xc4\xe3\xba\xc3", number, info.smscNumber, rest, 0, status);
    TelvaneResult result;
    std::memset(&result, 0, sizeof result);
    bGetResult(port, &result);
    std::printf("resp send %d result %d %d %s\n", ok, result.code, result.messageRef, result.command);
    TelvaneNotice notice;
    std::printf("resp wait %d\n", iWaitNotice(port, 300, &notice));
    count = iRecvMsg(port, &list, 0, 0);
    std::printf("resp recv %d\n", count);
    std::printf("resp close %d\n", bCloseComm(port));
    return 0;
}
