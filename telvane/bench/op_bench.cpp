// Wall time of each modem dialogue on an instantly answering simulated modem,
// against its budget: the sum of the pauses its dialogue prescribes plus the
// read time-outs (100 ms after the last byte of a reply, 500 ms + the read
// size on a silent line).
//   telvane_op_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io.hpp"
#include "sim_modem.hpp"

namespace {

using namespace telvane;
using Clock = std::chrono::steady_clock;

constexpr int kReply = 100;                                 // interval after the last byte
// For example, silent(1024) is 1524 ms and silent(256) is 756 ms, the two sizes the budgets below
// use.
constexpr int silent(int size) { return 500 + size; }       // total time-out of a silent read

// One row of the table. The budget is summed by hand from the dialogue's pauses, so a pause
// changed in the library has to be changed here too. options and inbox configure the simulated
// modem, and run tells whether the dialogue ended as expected.
struct Op {
    const char *name;
    int budget_ms;
    std::vector<std::string> options, inbox;
    std::function<bool(Handle)> run;
};

}  // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    // atoi yields 0 for text that is not a number, so such an argument runs one round, as zero and
    // negative counts do.
    if (rounds < 1) rounds = 1;
    // Static storage lets the lambdas with an empty capture list use it, and keeps the 11530-byte
    // buffer off the stack.
    static MessageList list;
    const char gbk[] = "\xc4\xe3\xba\xc3";
    // The UCS-2 send, for example, adds up to 100 + 100 + 750 + 100 + 100 = 1150 ms. Lambdas with
    // [&] refer to gbk, which therefore has to outlive this table.
    const std::vector<Op> ops = {
        {"bAutoInit (PDU)", 4 * 1000 + 4 * kReply, {}, {}, [](Handle p) {
             ModemInfo info;
             char st[TELVANE_STATUS_SIZE] = {};
             return auto_init(p, &info, 0, st);
         }},
        {"bSendMsg UCS-2 (PDU)", 100 + kReply + 750 + kReply + 100, {}, {}, [&](Handle p) {
             // The flag is a global that outlasts the row, so each row calling send_msg sets it
             // first and does not depend on the order of the table.
             bSMSFormatPDU = true;
             char num[32] = "13912345678", rest[TELVANE_REST_SIZE], st[TELVANE_STATUS_SIZE] = {};
             return send_msg(p, gbk, num, "8613800100500", rest, st);
         }},
        {"bSendMsg text, format kept", 100 + kReply + 750 + kReply, {"--text"}, {}, [](Handle p) {
             bSMSFormatPDU = false;
             char num[32] = "13912345678", rest[TELVANE_REST_SIZE], st[TELVANE_STATUS_SIZE] = {};
             return send_msg(p, "Hello", num, "8613800100500", rest, st);
         }},
        {"bSendMsg text, format switched", 100 + 100 + kReply + 750 + kReply + 100, {}, {}, [](Handle p) {
             bSMSFormatPDU = true;
             char num[32] = "13912345678", rest[TELVANE_REST_SIZE], st[TELVANE_STATUS_SIZE] = {};
             return send_msg(p, "Hello", num, "8613800100500", rest, st);
         }},
        {"bSendWapPush", 100 + kReply + 750 + kReply, {}, {}, [&](Handle p) {
             char st[TELVANE_STATUS_SIZE] = {};
             return send_wap_push(p, "13912345678", gbk, "example.cn/news", st);
         }},
        {"iRecvMsg, nothing unread", 3 * 1000 + kReply + 2 * silent(1024), {}, {}, [](Handle p) {
             return recv_msg(p, &list, 0) == 0;
         }},
        {"iRecvMsg, one message", 3 * 1000 + kReply + 2 * silent(1024) + 200, {}, {"enc=ucs2 text=\xe4\xbd\xa0"},
         [](Handle p) { return recv_msg(p, &list, 0) == 1; }},
        {"bClrSIM, empty SIM", 1500 + kReply + 1500 + 4 * 1500 + kReply + 3 * silent(256), {}, {}, [](Handle p) {
             return clr_sim(p);
         }},
        {"bClrSIM, messages present", 1500 + kReply + 1500 + 1500 + kReply + 1000 + 2000 + kReply, {}, {"text=a"},
         [](Handle p) { return clr_sim(p); }},
    };

    std::printf("%-32s %10s %10s %8s %s\n", "operation", "budget ms", "wall ms", "ratio", "result");
    for (const Op &op : ops) {
        for (int r = 0; r < rounds; ++r) {
            // Each round gets a new modem with its inbox refilled: receiving and clearing delete
            // messages, so a reused one would break the expected count of 1 in the next round.
            telvane::test::SimModem modem(op.options, op.inbox);
            Handle port = modem.running() ? open_comm(modem.path().c_str()) : nullptr;
            if (port == nullptr) {
                std::printf("%-32s could not start the simulated modem\n", op.name);
                return 1;
            }
            // Only the dialogue is timed; starting the simulator and opening and closing the port
            // stay outside.
            auto start = Clock::now();
            bool ok = op.run(port);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            close_comm(port);
            // A ratio of 1.000 means the dialogue took exactly its budget; 1.100 on 1150 ms would
            // be 1265 ms.
            std::printf("%-32s %10d %10.0f %8.3f %s\n", op.name, op.budget_ms, ms, ms / op.budget_ms,
                        ok ? "ok" : "FAILED");
        }
    }
    return 0;
}
