// iRecvMsg (FUZZ_RESPONSIVE_SEND 0) and bSendMsg (1) on a port in responsive
// mode, the modem answering each command from the fuzzer's bytes. Each input
// runs the dialogue on a fresh session three ways: on the answers as they
// are, with unsolicited notices spliced in at line boundaries, and (when
// restart notices are among them) with only those. Notices are kept apart
// wherever they come, so the dialogue's result, its outputs, the commands it
// writes and its typed outcome do not change; every new-message and report
// notice spliced in is queued once, in order, among the ones the modem sent
// anyway. A restart notice only opens the SIM-busy window again.
//
// Input: a flag byte (recv: bit 0 text format; send: bit 0 the PDU format
// flag); send only: text, number and service centre, each ended by a zero
// byte; two 32-bit seeds (how the answers are cut into reads, where notices
// go); then the answers, one per command written, separated by 0xFF bytes.
#include <cstring>
#include <string>
#include <vector>

#include "at/session.hpp"
#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "io.hpp"
#include "notice_splicer.hpp"

#ifndef FUZZ_RESPONSIVE_SEND
#error FUZZ_RESPONSIVE_SEND must be 0 or 1
#endif

namespace {

using telvane::at::Session;
using Notices = fuzz::NoticeSplicer::Notices;

struct Call {
    int text_mode = 0;  // recv
    bool pdu_flag = false;  // send
    std::string text, number, smsc;
};

// Everything a run hands back.
struct Outcome {
    int value = 0;
    std::vector<std::string> outputs;  // the caller's buffers, whole
    std::vector<std::string> writes;
    TelvaneResult result{};
    TelvaneCounters counters{};
    std::vector<TelvaneNotice> notices;  // taken with wait_notice after the call
};

Session &fresh_session() {
    const telvane::serial::Handle h = fuzz::FakeModem::handle();
    // The session table is static: each run starts on a new session.
    telvane::at::forget(h);
    FUZZ_CHECK(telvane::at::set_responsive(h, true));
    Session *s = telvane::at::find(h);
    FUZZ_CHECK(s != nullptr);
    return *s;
}

bool same(const TelvaneNotice &a, const TelvaneNotice &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes every notice, reading what the modem still sends (as a waiter would).
// Each wait reads until the line is quiet; bytes held after a final result
// code take one more read each.
void drain(Session &s, std::size_t quiet_rounds, Outcome &o) {
    std::size_t quiet = 0;
    TelvaneNotice n{};
    while (quiet < quiet_rounds) {
        std::memset(&n, 0x5C, sizeof n);
        const int r = s.wait_notice(100, n);
        FUZZ_CHECK(r == 0 || r == 1);
        if (r == 1) {
            o.notices.push_back(n);
            quiet = 0;
        } else if (fuzz::FakeModem::pending() == 0) {
            ++quiet;
        }
    }
    std::memset(&n, 0x5C, sizeof n);
    FUZZ_CHECK(s.wait_notice(0, n) == 0);
}

Outcome run(const Call &call, const std::vector<std::vector<std::string>> &script, std::size_t quiet_rounds) {
    Session &s = fresh_session();
    fuzz::FakeModem::script(script);
    const telvane::serial::Handle h = fuzz::FakeModem::handle();
    Outcome o;
#if FUZZ_RESPONSIVE_SEND
    telvane::bSMSFormatPDU = call.pdu_flag;
    fuzz::Guarded number(call.number.size() + 1 + 3);
    std::memcpy(number.data(), call.number.c_str(), call.number.size() + 1);
    fuzz::Guarded rest(TELVANE_REST_SIZE, 0x5A);
    fuzz::Guarded status(TELVANE_STATUS_SIZE);
    o.value = telvane::send_msg(h, call.text.c_str(), number.data(), call.smsc.c_str(), rest.data(), status.data());
    FUZZ_CHECK(number.guards_intact() && rest.guards_intact() && status.guards_intact());
    FUZZ_CHECK(status.text_length() < TELVANE_STATUS_SIZE);
    FUZZ_CHECK(telvane::bSMSFormatPDU == call.pdu_flag);
    o.outputs = {std::string(number.data(), number.size()), std::string(rest.data(), rest.size()),
                 std::string(status.data(), status.size())};
    const auto &writes = fuzz::FakeModem::writes();
    std::size_t bodies = 0;
    for (const std::string &w : writes) {
        if (w.find('\x1A') != std::string::npos) {
            ++bodies;
            FUZZ_CHECK(w.find('\x1A') == w.size() - 1);
        } else {
            FUZZ_CHECK(w == "\x1b" || (w.compare(0, 2, "AT") == 0 && w.find('\r') == w.size() - 1));
        }
    }
    FUZZ_CHECK(bodies <= 1);
    FUZZ_CHECK(!o.value || bodies == 1);
#else
    constexpr unsigned char kFill = 0xA5;
    fuzz::Guarded list_buf(sizeof(MessageList), kFill);
    auto *list = reinterpret_cast<MessageList *>(list_buf.data());
    o.value = telvane::recv_msg(h, list, call.text_mode);
    FUZZ_CHECK(list_buf.guards_intact());
    FUZZ_CHECK(o.value >= 0 && o.value <= TELVANE_MAX_RECORDS);
    FUZZ_CHECK(list->count == o.value);
    o.outputs = {std::string(list_buf.data(), list_buf.size())};
    const auto &writes = fuzz::FakeModem::writes();
    const char *listing = call.text_mode == 1 ? "AT+CMGL=\"REC UNREAD\"\r" : "AT+CMGL=0\r";
    FUZZ_CHECK(!writes.empty() && writes[0] == listing);
    for (const std::string &w : writes)
        FUZZ_CHECK(w == listing || (w.compare(0, 8, "AT+CMGD=") == 0 && w.size() > 11 &&
                                    w.compare(w.size() - 3, 3, ",0\r") == 0));
#endif
    o.writes = writes;
    o.result = s.result();
    drain(s, quiet_rounds, o);
    o.counters = s.counters();
    for (const fuzz::ReadLog &r : fuzz::FakeModem::reads()) FUZZ_CHECK(r.capacity == 512);
    return o;
}

void check_same_call(const Outcome &a, const Outcome &b) {
    FUZZ_CHECK(a.value == b.value);
    FUZZ_CHECK(a.outputs == b.outputs);
    FUZZ_CHECK(a.writes == b.writes);
    FUZZ_CHECK(std::memcmp(&a.result, &b.result, sizeof a.result) == 0);
    FUZZ_CHECK(a.counters.simBusyRetries == b.counters.simBusyRetries);
    FUZZ_CHECK(a.counters.resetsHandled == 0 && b.counters.resetsHandled == 0);
}

// noisy's queue holds reference's and the spliced ones, each once, in order.
void check_queue(const Outcome &noisy, const Outcome &reference, const std::vector<const fuzz::Spliced *> &queued,
                 std::size_t ignored) {
    FUZZ_CHECK(noisy.counters.noticesQueued == reference.counters.noticesQueued + queued.size());
    FUZZ_CHECK(noisy.counters.noticesIgnored == reference.counters.noticesIgnored + ignored);
    FUZZ_CHECK(noisy.notices.size() == noisy.counters.noticesQueued - noisy.counters.noticesDropped);
    FUZZ_CHECK(reference.notices.size() == reference.counters.noticesQueued - reference.counters.noticesDropped);
    // With a full queue the oldest go; which ones depends on where the rest came.
    if (noisy.counters.noticesDropped != 0 || reference.counters.noticesDropped != 0) return;
    const std::vector<TelvaneNotice> &n = noisy.notices, &r = reference.notices;
    const std::size_t rs = r.size(), ss = queued.size();
    FUZZ_CHECK(n.size() == rs + ss);
    // reach[i][j]: n's first i + j notices are r's first i and the first j spliced.
    std::vector<char> reach((rs + 1) * (ss + 1), 0);
    reach[0] = 1;
    for (std::size_t i = 0; i <= rs; ++i)
        for (std::size_t j = 0; j <= ss; ++j) {
            if (!reach[i * (ss + 1) + j] || i + j == n.size()) continue;
            const TelvaneNotice &next = n[i + j];
            if (i < rs && same(next, r[i])) reach[(i + 1) * (ss + 1) + j] = 1;
            if (j < ss && same(next, queued[j]->expect)) reach[i * (ss + 1) + j + 1] = 1;
        }
    FUZZ_CHECK(reach[rs * (ss + 1) + ss]);
}

bool sim_busy(const std::vector<std::string> &answers) {
    std::string all;
    for (const std::string &a : answers) all += a;
    for (const fuzz::PlainLine &l : fuzz::plain_lines(all)) {
        const telvane::at::Classified c = telvane::at::classify(l.text);
        if ((c.kind == telvane::at::LineKind::cme_error && c.code == 14) ||
            (c.kind == telvane::at::LineKind::cms_error && c.code == 314))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    Call call;
    const std::uint8_t flags = in.byte();
#if FUZZ_RESPONSIVE_SEND
    call.pdu_flag = (flags & 1) != 0;
    call.text = in.field(0);
    call.number = in.field(0);
    call.smsc = in.field(0);
#else
    call.text_mode = (flags & 1) != 0 ? 1 : 0;
#endif
    const std::uint32_t cut_seed = in.u32();
    const std::uint32_t splice_seed = in.u32();
    std::vector<std::string> answers;
    const std::string rest = in.rest();
    for (std::size_t from = 0;;) {
        const std::size_t to = rest.find('\xff', from);
        answers.push_back(rest.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    // Many answers are no use: a dialogue writes a few dozen commands at most.
    if (answers.size() > 64) answers.resize(64);

    const fuzz::NoticeSplicer splicer(answers, cut_seed, splice_seed);
    // Rounds of draining: one per final result code the stream could leave behind.
    std::size_t finals = 2;
    for (const std::string &a : answers)
        for (const fuzz::PlainLine &l : fuzz::plain_lines(a))
            if (telvane::at::is_final(telvane::at::classify(l.text).kind)) ++finals;
    for (const fuzz::Spliced &sp : splicer.spliced()) finals += sp.reads.size();

    const Outcome quiet = run(call, splicer.script(Notices::none), finals);
    const Outcome noisy = run(call, splicer.script(Notices::all), finals);
    const bool boot = splicer.any_boot();
    Outcome restarted;
    if (boot) restarted = run(call, splicer.script(Notices::boot_only), finals);
    const Outcome &reference = boot ? restarted : quiet;

    check_same_call(noisy, reference);
    // Without "SIM busy" answers a restart notice changes nothing either.
    if (boot && !sim_busy(answers)) check_same_call(restarted, quiet);

    // The spliced notices that arrived: those after a command that was written.
    std::vector<const fuzz::Spliced *> queued;
    std::size_t ignored = 0;
    for (const fuzz::Spliced &sp : splicer.spliced()) {
        if (sp.segment > noisy.writes.size()) continue;
        if (sp.queued)
            queued.push_back(&sp);
        else if (!(boot && sp.boot))
            ++ignored;
    }
    check_queue(noisy, reference, queued, ignored);
    return 0;
}
