// A responsive port shared by a notice waiter and dialogues on other
// threads (also run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include "at/session.hpp"
#include "modem_helpers.hpp"

namespace telvane::test {
namespace {

struct Ready : Session {
    explicit Ready(const std::vector<std::string> &options = {}) : Session(options) {
        if (!ready() || !at::set_responsive(port, true)) return;
        ModemInfo info{};
        char status[TELVANE_STATUS_SIZE] = {};
        initialised = auto_init(port, &info, 0, status);
    }
    bool initialised = false;
};

bool send_hello(Handle port) {
    char number[32] = "13912345678";
    char rest[TELVANE_REST_SIZE] = {}, status[TELVANE_STATUS_SIZE] = {};
    return send_msg(port, kNiHaoGbk.c_str(), number, "8613800100500", rest, status);
}

// The waiter gives way to the dialogue and still gets the notice the
// dialogue saw.
TEST(ResponsiveThreads, WaiterBesideDialogues) {
    Ready s({"--fault", "match=SUBMIT reply \\r\\n+CMGS: 4\\r\\n\\r\\n+CMTI: \"SM\",9\\r\\n\\r\\nOK\\r\\n"});
    ASSERT_TRUE(s.initialised);
    std::vector<int> indexes;
    std::thread waiter([&] {
        TelvaneNotice n{};
        while (indexes.size() < 3 && at::find(s.port) != nullptr && at::find(s.port)->wait_notice(20000, n) == 1)
            indexes.push_back(n.index);
    });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(send_hello(s.port));
    waiter.join();
    EXPECT_EQ(indexes, (std::vector<int>{9, 9, 9}));
}

// Closing the port ends a wait on another thread.
TEST(ResponsiveThreads, CloseEndsAWait) {
    Ready s;
    ASSERT_TRUE(s.initialised);
    at::Session *session = at::find(s.port);
    std::atomic<int> waited{-9};
    std::thread waiter([&] {
        TelvaneNotice n{};
        waited = session->wait_notice(20000, n);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(close_comm(s.port));
    s.port = nullptr;
    waiter.join();
    EXPECT_EQ(waited.load(), -1);
    EXPECT_EQ(at::find(s.port), nullptr);
}

}  // namespace
}  // namespace telvane::test
