// No export allocates memory: malloc and its kin are counted around each call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "io.hpp"
#include "kivo_test/alloc_counter.hpp"
#include "sim_modem.hpp"

namespace telvane::test {
namespace {

// Allocations by any thread of the process.
template <typename F>
long allocations(F &&call) {
    return kivo_test::alloc::during(call, kivo_test::alloc::Scope::wholeProcess);
}

TEST(NoAllocation, EveryDialogue) {
    SimModem m({}, {"enc=ucs2 text=\xe4\xbd\xa0", "text=abc"});
    ASSERT_TRUE(m.running());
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
    send_msg(port, "\xc4\xe3", number, info.smscNumber, rest, status);
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "\xc4\xe3\xba\xc3", number, info.smscNumber, rest, status)); }), 0);
    std::strcpy(number, "13912345678");
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_msg(port, "Hello", number, info.smscNumber, rest, status)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(send_wap_push(port, "13912345678", "\xc4\xe3", "a.cn", status)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_EQ(recv_msg(port, &list, 0), 2); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(clr_sim(port)); }), 0);
    EXPECT_EQ(allocations([&] { EXPECT_TRUE(close_comm(port)); }), 0);
}

}  // namespace
}  // namespace telvane::test
