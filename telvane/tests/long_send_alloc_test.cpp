// Long messages allocate nothing: planning, building every part and a whole
// send on a responsive port (after a first call has set up what a thread
// keeps).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "at/session.hpp"
#include "kivo_test/alloc_counter.hpp"
#include "long_send.hpp"
#include "modem_helpers.hpp"
#include "pdu/long_text.hpp"

namespace telvane::test {
namespace {

TEST(LongSendAlloc, PlanAndPartsAllocateNothing) {
    // 300 three-byte characters and one emoji need 300 + 2 = 302 UCS-2 units. At 67 units a part
    // that is five parts, so the loop below also builds a short last one.
    const std::string text = repeat("\xE4\xB8\xAD", 300) + "\xF0\x9F\x98\x80";
    const char *t = text.c_str();
    const long n = kivo_test::alloc::during([t] {
        pdu::LongPlan plan;
        if (!pdu::plan_long_text(t, plan)) return;
        TelvanePlan c;
        plan_long_msg(t, c);
        pdu::LongSubmit how;
        how.destination = "8613912345678";
        for (std::size_t i = 0; i < plan.parts; ++i) {
            char buf[pdu::kLongPduSize];
            pdu::HexWriter w(buf, sizeof buf);
            pdu::build_long_submit(w, t, plan, i, how, nullptr);
        }
    });
    EXPECT_EQ(n, 0);
    // The counter counts.
    std::string *probe = nullptr;
    // At 200 characters the string is too big for the buffer inside std::string, so its text must
    // come from the heap. The pointer lives outside the lambda so that the delete is not measured.
    EXPECT_GT(kivo_test::alloc::during([&probe] { probe = new std::string(200, 'x'); }), 0);
    delete probe;
}

TEST(LongSendAlloc, SendAllocatesNothing) {
    Session s;
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(at::set_responsive(s.port, true));
    ModemInfo info{};
    char status[TELVANE_STATUS_SIZE] = {};
    ASSERT_TRUE(auto_init(s.port, &info, 0, status));
    at::Session *session = at::find(s.port);
    ASSERT_NE(session, nullptr);
    const std::string text(400, 'w');
    TelvaneLongSend warm;
    std::memset(&warm, 0, sizeof warm);
    // Same text and number as the measured call, but with a state of its own: a finished state
    // sends nothing more, so measuring with this one would count an idle call.
    ASSERT_EQ(send_long_msg(*session, text.c_str(), "13912345678", "", 0, warm), 1);
    TelvaneLongSend st;
    std::memset(&st, 0, sizeof st);
    // Set inside the measured lambda and checked after it, so that the test macros' own
    // allocations stay out of the count.
    int sent = 0;
    const long n = kivo_test::alloc::during(
        [&] { sent = send_long_msg(*session, text.c_str(), "13912345678", "", 0, st); });
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace telvane::test
