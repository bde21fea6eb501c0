// Two applications' threads, each with its own port: the library keeps no
// state per port and takes no lock, so the sessions must not disturb each other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sim_modem.hpp"
#include "telvane.h"

namespace telvane::test {
namespace {

struct Outcome {
    int init = -1, sent = -1, received = -1;
    std::string number, text;
};

void session(const std::string &path, Outcome &out) {
    void *port = hOpenComm(path.c_str());
    if (port == nullptr) return;
    ModemInfo info{};
    char status[TELVANE_STATUS_SIZE] = {};
    out.init = bAutoInit(port, &info, 0, status);
    char number[32] = "13912345678", rest[TELVANE_REST_SIZE];
    out.sent = bSendMsg(port, "\xc4\xe3\xba\xc3", number, info.smscNumber, rest, 0, status);
    out.number = number;
    static thread_local MessageList list;
    out.received = iRecvMsg(port, &list, 0, 0);
    if (out.received > 0) out.text = list.records[0].text;
    bCloseComm(port);
}

TEST(Concurrency, TwoPortsAtOnce) {
    SimModem a({}, {"enc=ucs2 text=\xe4\xbd\xa0"}), b({}, {"enc=ucs2 text=\xe5\xa5\xbd"});
    ASSERT_TRUE(a.running());
    ASSERT_TRUE(b.running());
    Outcome oa, ob;
    std::thread ta(session, a.path(), std::ref(oa)), tb(session, b.path(), std::ref(ob));
    ta.join();
    tb.join();
    for (const Outcome *o : {&oa, &ob}) {
        EXPECT_EQ(o->init, 1);
        EXPECT_EQ(o->sent, 1);
        EXPECT_EQ(o->number, "8613912345678");
        EXPECT_EQ(o->received, 1);
    }
    EXPECT_EQ(oa.text, "\xc4\xe3");
    EXPECT_EQ(ob.text, "\xba\xc3");
}

}  // namespace
}  // namespace telvane::test
