// No export allocates memory: malloc and its kin are counted around each call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "at/session.hpp"
#include "io.hpp"
#include "kivo_test/alloc_counter.hpp"
#include "sim_modem.hpp"

namespace telvane::test {
namespace {

// Allocations by any thread of the process.
template <typename F>
long allocations(F &&call) {
    // The count takes in everything the lambda does, the EXPECT macros included, so a failing
    // expectation inside it can raise the number as well.
    return kivo_test::alloc::during(call, kivo_test::alloc::Scope::wholeProcess);
}

// The calls keep the order of a real session: open, initialise, send, receive, clear, close. info
// goes to auto_init before any send reads info.smscNumber, and the buffers are static, so none of
// them has to be created inside a measured call.
TEST(NoAllocation, EveryDialogue) {
    SimModem m({}, {"enc=ucs2 text=\xe4\xbd\xa0", "text=abc"});
    ASSERT_TRUE(m.running());
    // The string is copied out here so that the measured open only takes its c_str().
    std::string path = m.path();
    static MessageList list;
    static char status[TELVANE_STATUS_SIZE], rest[TELVANE_REST_SIZE], number[32], version[16];
    static ModemInfo info;
    Handle port = nullptr;
    EXPECT_EQ(allocations([&] { port = open_comm(path.c_str()); }), 0);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(allocations([&] { get_ver_info(version); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(auto_init(port, &info, 0, status)); }), 0);
    // The code-page converter of this thread is made on its first use, once.
    std::strcpy(number, "13912345678");
    // Neither counted nor checked: this send is there to get the one-time set-up over before the
    // measured ones.
    send_msg(port, "\xc4\xe3", number, info.smscNumber, rest, status);
    // A send may rewrite number in place: the concurrency test finds "8613912345678" in its buffer
    // after sending to "13912345678". The 11 digits are therefore put back before each send.
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "\xc4\xe3\xba\xc3", number, info.smscNumber, rest, status)); }), 0);
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "Hello", number, info.smscNumber, rest, status)); }), 0);
    // The push takes its number as const text, so a literal will do. The title's two GBK bytes
    // become 3 UTF-8 octets and the URL adds 4, so 7 of the 104 allowed are used.
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_wap_push(port, "13912345678", "\xc4\xe3", "a.cn", status)); }), 0);
    // The two messages are the ones the simulated modem was started with.
    EXPECT_EQ(allocations([&] { EXPECT_EQ(recv_msg(port, &list, 0), 2); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(clr_sim(port)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(close_comm(port)); }), 0);
}

// The same dialogues on a port in responsive mode, and waiting for notices.
// A first round makes what is made once (the code-page converter of this
// thread); after it nothing allocates.
TEST(NoAllocation, EveryResponsiveDialogue) {
    SimModem m({}, {"enc=ucs2 text=\xe4\xbd\xa0", "text=abc"});
    ASSERT_TRUE(m.running());
    std::string path = m.path();
    static MessageList list;
    static char status[TELVANE_STATUS_SIZE], rest[TELVANE_REST_SIZE], number[32];
    static ModemInfo info;
    static TelvaneNotice notice;
    static TelvaneResult result;
    static TelvaneCounters counters;
    Handle port = open_comm(path.c_str());
    ASSERT_NE(port, nullptr);
    // From here on at::find(port) yields a session, which is what makes send_wap_push take its
    // responsive branch. Without this step the test would repeat the plain dialogues.
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(at::set_responsive(port, true)); }), 0);
    at::Session *session = at::find(port);
    ASSERT_NE(session, nullptr);

    // The first round.
    EXPECT_TRUE(auto_init(port, &info, 0, status));
    std::strcpy(number, "13912345678");
    EXPECT_TRUE(send_msg(port, "\xc4\xe3", number, info.smscNumber, rest, status));
    std::strcpy(number, "13912345678");
    EXPECT_TRUE(send_msg(port, "Hi", number, info.smscNumber, rest, status));
    EXPECT_TRUE(send_wap_push(port, "13912345678", "\xc4\xe3", "a.cn", status));
    EXPECT_EQ(recv_msg(port, &list, 0), 2);
    EXPECT_TRUE(clr_sim(port));
    // The outcome does not matter here; the call only puts wait_notice through its first use
    // before it is measured.
    session->wait_notice(0, notice);

    // Every call again, measured.
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(auto_init(port, &info, 0, status)); }), 0);
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "\xc4\xe3\xba\xc3", number, info.smscNumber, rest, status)); }), 0);
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "Hello", number, info.smscNumber, rest, status)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_wap_push(port, "13912345678", "\xc4\xe3", "a.cn", status)); }), 0);
    // Injected outside the measured lambdas. The first round cleared the two starting messages, so
    // this one alone accounts for the single notice and the single record expected below.
    m.control("inject text=hello");
    EXPECT_EQ(allocations([&] { EXPECT_EQ(session->wait_notice(3000, notice), 1); }), 0);
    EXPECT_EQ(notice.kind, TELVANE_NOTICE_MESSAGE);
    EXPECT_EQ(allocations([&] { EXPECT_EQ(recv_msg(port, &list, 0), 1); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(clr_sim(port)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_EQ(session->wait_notice(0, notice), 0); }), 0);
    // The call above asks without waiting and this one lets a wait run out; both ways of finding
    // nothing must return 0 and allocate nothing.
    EXPECT_EQ(allocations([&] { EXPECT_EQ(session->wait_notice(120, notice), 0); }), 0);
    // The copies into result and counters are made inside the lambda, so returning and assigning
    // these structures is measured too.
    EXPECT_EQ(allocations([&] {
                  result = session->result();
                  counters = session->counters();
              }),
              0);
    EXPECT_EQ(result.code, TELVANE_DONE);
    EXPECT_GE(counters.noticesQueued, 1u);
    EXPECT_EQ(allocations([&] { session->set_timeouts(3000, 20000); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(close_comm(port)); }), 0);
    // Closing the port must also end its session, so the session pointer may not be used after
    // this point.
    EXPECT_EQ(at::find(port), nullptr);
}

}  // namespace
}  // namespace telvane::test
