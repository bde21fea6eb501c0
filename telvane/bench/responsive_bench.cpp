// Each dialogue in responsive mode against the physical floor of a modem
// that answers after a set latency on a 9600-baud line, side by side with the
// same dialogue in the fixed mode on the same modem.
//
// floor = answers waited for x latency + bytes the modem sent x byte time
// goal  = responsive wall time within 1.2 x floor + 5 ms per command
//
//   telvane_responsive_bench [latency_ms] [byte_us] [rounds]
// byte_us: the time a byte takes on the line, 1042 for 9600 baud (8N1); 0
// for a modem whose answers take only their latency.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "at/session.hpp"
#include "io.hpp"
#include "sim_modem.hpp"

namespace {

using namespace telvane;
using Clock = std::chrono::steady_clock;

double g_byte_us = 1e6 * 10 / 9600;  // 8N1: ten bits a byte

struct Op {
    const char *name;
    std::vector<std::string> inbox;
    std::function<bool(Handle)> run;
};

struct Timing {
    double ms = 0;
    bool ok = false;
    at::Session::Traffic traffic;
};

Timing time_once(const Op &op, bool responsive, int latency_ms) {
    const std::string byte_us = std::to_string(static_cast<int>(g_byte_us + 0.5));
    telvane::test::SimModem modem({"--latency", std::to_string(latency_ms), "--byte-time", byte_us}, op.inbox);
    Timing t;
    Handle port = modem.running() ? open_comm(modem.path().c_str()) : nullptr;
    if (port == nullptr) return t;
    if (responsive) at::set_responsive(port, true);
    bSMSFormatPDU = true;
    const auto start = Clock::now();
    t.ok = op.run(port);
    t.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (responsive) t.traffic = at::find(port)->traffic();
    close_comm(port);
    return t;
}

std::vector<std::string> ten_messages() {
    std::vector<std::string> inbox;
    for (int i = 1; i <= 10; ++i) inbox.push_back("text=message number " + std::to_string(i));
    return inbox;
}

}  // namespace

int main(int argc, char **argv) {
    const int latency = argc > 1 ? std::atoi(argv[1]) : 20;
    if (argc > 2) g_byte_us = std::atoi(argv[2]);
    int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
    if (rounds < 1) rounds = 1;
    static MessageList list;
    const char gbk[] = "\xc4\xe3\xba\xc3";
    const std::vector<Op> ops = {
        {"bAutoInit (PDU)", {}, [](Handle p) {
             ModemInfo info;
             char st[TELVANE_STATUS_SIZE] = {};
             return auto_init(p, &info, 0, st);
         }},
        {"bSendMsg, one UCS-2 part", {}, [&](Handle p) {
             char num[32] = "13912345678", rest[TELVANE_REST_SIZE], st[TELVANE_STATUS_SIZE] = {};
             return send_msg(p, gbk, num, "8613800100500", rest, st);
         }},
        {"bSendWapPush", {}, [&](Handle p) {
             char st[TELVANE_STATUS_SIZE] = {};
             return send_wap_push(p, "13912345678", gbk, "example.cn/news", st);
         }},
        {"iRecvMsg, 10 messages", ten_messages(), [](Handle p) { return recv_msg(p, &list, 0) == 10; }},
        {"bClrSIM, 10 messages", ten_messages(), [](Handle p) { return clr_sim(p); }},
    };

    std::printf("modem latency %d ms, %.0f us a byte\n", latency, g_byte_us);
    std::printf("%-26s %9s %9s %9s %9s %8s %8s %s\n", "operation", "fixed ms", "resp. ms", "floor ms", "goal ms",
                "resp/flr", "speed-up", "result");
    bool all_ok = true;
    for (const Op &op : ops) {
        for (int r = 0; r < rounds; ++r) {
            const Timing fixed = time_once(op, false, latency);
            const Timing resp = time_once(op, true, latency);
            const double floor_ms = resp.traffic.replies * latency + resp.traffic.bytes * g_byte_us / 1000.0;
            const double goal_ms = 1.2 * floor_ms + 5.0 * resp.traffic.replies;
            const bool ok = fixed.ok && resp.ok;
            all_ok = all_ok && ok;
            std::printf("%-26s %9.0f %9.1f %9.1f %9.1f %8.3f %7.1fx %s%s\n", op.name, fixed.ms, resp.ms, floor_ms,
                        goal_ms, resp.ms / floor_ms, fixed.ms / resp.ms, ok ? "ok" : "FAILED",
                        resp.ms <= goal_ms ? "" : " (over the goal)");
        }
    }
    return all_ok ? 0 : 1;
}
