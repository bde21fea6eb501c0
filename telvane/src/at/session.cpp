/*
 * Runs the modem dialogues of ports in responsive mode. Each such port takes a slot in a fixed
 * table. Commands and message bodies go through exchange, which writes and then lets read_reply
 * feed arriving bytes to the line splitter until handle_line sees the end of the step. Notices
 * found on the way leave the reply and go to a ring queue that wait_notice empties. The io mutex
 * covers port traffic and parsing, while state_ covers the queue, results, counters and timeouts,
 * so other threads can read those during a dialogue. begin_call should open each dialogue, because
 * it restores settings after a modem restart.
 */
#include "at/session.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "io.hpp"

namespace telvane::at {
namespace {

// One slot per responsive port; with all 16 taken, set_responsive returns false.
constexpr std::size_t kPorts = 16;
// How long a notice waiter holds the port before it lets a dialogue in.
constexpr unsigned kWaitSliceMs = 50;
constexpr unsigned kBusyRetryMs = 1000;
// The last of the settings begin_call sends again after a restart, so that notices keep coming.
constexpr char kNoticeSettings[] = "AT+CNMI=2,1,0,2,0\r";

// Slots are static and never freed, so a Session pointer stays valid after its port is forgotten,
// though the slot may then serve another port; epoch() shows that change.
Session g_sessions[kPorts];
std::mutex g_table;

// Cuts text to the field and always ends it with a zero byte: a field of 10 takes at most 9
// characters. The size must be at least 1, or size - 1 would wrap.
void copy_cut(char *field, std::size_t size, std::string_view text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// +CMGS: <mr>[,<scts>]
int message_ref_of(std::string_view line) { return leading_number(line.substr(6)); }

}  // namespace

Session *find(Handle port) {
    if (port == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_table);
    for (Session &s : g_sessions)
        if (s.port == port) return &s;
    return nullptr;
}

// Lock order: the table, then a session's io (a dialogue holding io never
// asks for the table).
bool set_responsive(Handle port, bool on) {
    if (port == nullptr) return false;
    // Switching off succeeds even for a port that has no slot, since forget then changes nothing.
    if (!on) {
        forget(port);
        return true;
    }
    std::lock_guard<std::mutex> lock(g_table);
    // A port that is already responsive keeps its slot as it is, so a repeated call loses no
    // queued notices, results or timeouts.
    for (Session &s : g_sessions)
        if (s.port == port) return true;
    for (Session &s : g_sessions)
        if (s.port == nullptr) {
            // A waiter that still holds the slot from an earlier port lets go first.
            std::lock_guard<std::mutex> io(s.io);
            s.reset_state();
            s.port = port;
            // Must follow reset_state, which sets busy_until_ to 0.
            s.start_busy_window();
            return true;
        }
    return false;
}

void forget(Handle port) {
    if (port == nullptr) return;
    std::lock_guard<std::mutex> lock(g_table);
    for (Session &s : g_sessions)
        if (s.port == port) {
            // Waits for a dialogue or a waiter's slice on it to end.
            std::lock_guard<std::mutex> io(s.io);
            // Only the port is cleared; the rest stays until the slot is taken again. A waiter
            // still in wait_notice finds the null port at its next slice and returns -1.
            s.port = nullptr;
        }
}

// set_responsive calls this with io held, which covers the parsing fields changed before state_ is
// locked.
void Session::reset_state() {
    ++epoch_;
    sink_ = nullptr;
    split_.clear();
    inbox_pos_ = inbox_len_ = 0;
    transcript_len_ = 0;
    blank_before_ = SIZE_MAX;
    protect_next_ = false;
    second_line_of_ = LineKind::text;
    settings_known_ = false;
    pdu_format_ = true;
    restarted_ = false;
    busy_until_ = 0;
    traffic_ = Traffic{};
    reports.clear();
    std::lock_guard<std::mutex> lock(state_);
    queue_head_ = queue_count_ = 0;
    lost_ = false;
    result_ = TelvaneResult{};
    result_.error = -1;
    result_.messageRef = -1;
    counters_ = TelvaneCounters{};
    // Back to the defaults, so timeouts set for an earlier port don't carry over.
    command_ms_ = 5000;
    submit_ms_ = 60000;
}

void Session::start_busy_window() { busy_until_ = serial::monotonic_ms() + kBusyWindowMs; }

// A value of zero or less leaves that timeout as it was, and a small one is raised to its minimum:
// 500 for a command becomes 2000, 5000 for a submit becomes 9000.
void Session::set_timeouts(int command_ms, int submit_ms) {
    std::lock_guard<std::mutex> lock(state_);
    if (command_ms > 0) command_ms_ = std::max(static_cast<unsigned>(command_ms), kMinCommandMs);
    if (submit_ms > 0) submit_ms_ = std::max(static_cast<unsigned>(submit_ms), kMinSubmitMs);
}

TelvaneResult Session::result() {
    std::lock_guard<std::mutex> lock(state_);
    return result_;
}

TelvaneCounters Session::counters() {
    std::lock_guard<std::mutex> lock(state_);
    return counters_;
}

// Stores the command without its line end, so "AT\r" is kept as "AT"; null gives an empty command.
// The message reference is left alone, as it is set separately.
void Session::set_result(int code, int error, const char *command) {
    std::lock_guard<std::mutex> lock(state_);
    result_.code = code;
    result_.error = error;
    std::string_view c = command == nullptr ? "" : command;
    while (!c.empty() && (c.back() == '\r' || c.back() == '\n')) c.remove_suffix(1);
    // Clears the whole field, so no tail of a longer earlier command remains behind the
    // terminator.
    std::memset(result_.command, 0, sizeof result_.command);
    copy_cut(result_.command, sizeof result_.command, c);
}

void Session::begin_call() {
    {
        std::lock_guard<std::mutex> lock(state_);
        result_.code = TELVANE_DONE;
        result_.error = -1;
        result_.messageRef = -1;
        std::memset(result_.command, 0, sizeof result_.command);
    }
    // Notices that came while no one listened.
    pump(0);
    // Tested after the pump, which may itself have just read the boot line. Before initialised()
    // there is nothing to restore, and restarted_ stays set for a later call.
    if (!restarted_ || !settings_known_) return;
    // Cleared before the commands go out, so a restart noticed while they run sets it again and
    // the next call repeats them.
    restarted_ = false;
    command("ATE1\r", Expect::final);
    command(pdu_format_ ? "AT+CMGF=0\r" : "AT+CMGF=1\r", Expect::final);
    command(kNoticeSettings, Expect::final);
    std::lock_guard<std::mutex> lock(state_);
    ++counters_.resetsHandled;
}

// Puts a notice at the tail of the ring; when full, the oldest gives way. With head 5 and count
// 32, head becomes 6 and count 31, and the new notice lands in (6 + 31) % 32 = 5, the place just
// freed.
void Session::queue_notice(const TelvaneNotice &n) {
    {
        std::lock_guard<std::mutex> lock(state_);
        if (queue_count_ == kQueue) {
            queue_head_ = (queue_head_ + 1) % kQueue;
            --queue_count_;
            ++counters_.noticesDropped;
        }
        queue_[(queue_head_ + queue_count_) % kQueue] = n;
        ++queue_count_;
        ++counters_.noticesQueued;
    }
    // Wakes waiters after state_ is released, so they can take it at once.
    noticed_.notify_all();
}

// Keeps what fits and drops the rest without an error: with 10200 bytes held, a line of 100 adds
// only 40. A sink still gets listing lines in full.
void Session::append_transcript(std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), kTranscript - transcript_len_);
    std::memcpy(transcript_ + transcript_len_, bytes.data(), n);
    transcript_len_ += n;
}

// The order of the tests matters: the second line of a notice comes first, then listing data, and
// only what is left is classified. Message content that looks like a result code or a notice is
// thus not taken for one.
void Session::handle_line(Expect expect, Reply &reply, bool &done) {
    const std::string_view raw = split_.raw();
    const std::string_view line = split_.line();

    if (second_line_of_ != LineKind::text) {
        // The PDU (or text) that a +CDS / +CMT notice announced.
        copy_cut(pending_.pdu, sizeof pending_.pdu, line);
        second_line_of_ = LineKind::text;
        // The ledger gets the whole line, while the copy in the notice may be cut to its field.
        if (pending_.kind == TELVANE_NOTICE_REPORT_PDU) reports.keep(line);
        queue_notice(pending_);
        return;
    }
    // A stored text may read "OK" or look like a notice, so it must not reach classify. An empty
    // line doesn't use up the protection, which waits for the first line with content.
    if (protect_next_ && !line.empty()) {
        protect_next_ = false;
        append_transcript(raw);
        blank_before_ = SIZE_MAX;
        if (sink_ != nullptr && expect == Expect::listing) sink_->line(line);
        return;
    }

    const Classified c = classify(line);
    if (is_notice(c.kind)) {
        // A notice comes framed by an empty line of its own: drop both, so the
        // reply reads as if the notice had never come.
        if (blank_before_ != SIZE_MAX) transcript_len_ = blank_before_;
        blank_before_ = SIZE_MAX;
        TelvaneNotice n{};
        // -1 marks a notice that names no storage place; the two index notices below replace it.
        n.index = -1;
        copy_cut(n.header, sizeof n.header, line);
        switch (c.kind) {
        case LineKind::new_message:
        case LineKind::report_index:
            n.kind = c.kind == LineKind::new_message ? TELVANE_NOTICE_MESSAGE : TELVANE_NOTICE_REPORT;
            n.index = c.index;
            std::memcpy(n.storage, c.storage, sizeof n.storage);
            // The ledger is told before the notice is queued and can wake a waiter.
            if (c.kind == LineKind::report_index) reports.stored(n.storage, n.index);
            queue_notice(n);
            break;
        case LineKind::report_pdu:
        case LineKind::deliver_pdu:
            n.kind = c.kind == LineKind::report_pdu ? TELVANE_NOTICE_REPORT_PDU : TELVANE_NOTICE_DELIVERED;
            // Held back until its second line arrives, which may be in a later read or even a
            // later step; only then is it queued.
            pending_ = n;
            second_line_of_ = c.kind;
            break;
        // A restart is not queued as a notice. It marks the settings for begin_call and opens a
        // new busy window, as the SIM starts afresh.
        case LineKind::boot: {
            restarted_ = true;
            start_busy_window();
            std::lock_guard<std::mutex> lock(state_);
            ++counters_.noticesIgnored;
            break;
        }
        default: {
            std::lock_guard<std::mutex> lock(state_);
            ++counters_.noticesIgnored;
            break;
        }
        }
        return;
    }

    // Remembers where a blank line began, in case a notice follows. At 40 bytes, a blank "\r\n"
    // makes the length 42 and stores 40; a notice right after it sets the length back to 40.
    blank_before_ = line.empty() ? transcript_len_ : SIZE_MAX;
    append_transcript(raw);
    if (sink_ != nullptr && expect == Expect::listing) sink_->line(line);
    if (expect == Expect::listing && (starts_with(line, "+CMGL:") || starts_with(line, "+CMGR:"))) protect_next_ = true;
    // Only notes the reference; the step goes on until the final result code.
    if (starts_with(line, "+CMGS:")) reply.message_ref = message_ref_of(line);
    if (is_final(c.kind)) {
        reply.final = c.kind;
        reply.code = c.code;
        done = true;
    }
}

// Splits bytes into lines until the step is done. The splitter lives in the session, so a line
// broken across two reads is joined.
void Session::feed(const char *bytes, std::size_t n, Expect expect, Reply &reply, bool &done) {
    std::size_t used = 0;
    while (used < n && !done) {
        used += split_.take(bytes + used, n - used);
        if (split_.line_ready()) {
            handle_line(expect, reply, done);
            split_.next();
        } else if (expect == Expect::prompt && split_.partial() == "> ") {
            // The prompt has no line end, so it has to be recognised in the unfinished line.
            append_transcript(split_.partial());
            split_.next();
            reply.prompt = true;
            done = true;
        }
    }
    // What came after the answer belongs to the next step.
    if (used < n) {
        // Callers empty the inbox first and pass at most 1024 bytes, so the rest fits and
        // overwrites nothing.
        std::size_t keep = std::min(n - used, sizeof inbox_);
        std::memmove(inbox_, bytes + used, keep);
        inbox_pos_ = 0;
        inbox_len_ = keep;
    }
}

Reply Session::read_reply(Expect expect, unsigned timeout_ms) {
    Reply reply;
    bool done = false;
    // A listing that broke off after a header must not shield the first line of this step.
    protect_next_ = false;
    if (inbox_pos_ < inbox_len_) {
        // A copy is needed because feed may refill inbox_ while it works through these bytes.
        char held[sizeof inbox_];
        std::size_t n = inbox_len_ - inbox_pos_;
        std::memcpy(held, inbox_ + inbox_pos_, n);
        inbox_pos_ = inbox_len_ = 0;
        feed(held, n, expect, reply, done);
    }
    // One deadline for the whole step: arriving bytes don't extend it.
    const std::uint64_t deadline = serial::monotonic_ms() + timeout_ms;
    char buf[512];
    while (!done) {
        const std::uint64_t now = serial::monotonic_ms();
        if (now >= deadline) {
            reply.timed_out = true;
            break;
        }
        serial::ReadSome got = serial::read_some(port, buf, sizeof buf, static_cast<unsigned>(deadline - now));
        traffic_.bytes += got.bytes;
        if (got.bytes > 0) feed(buf, got.bytes, expect, reply, done);
        // An answer completed by the last bytes still counts, even if the line was lost in the
        // same read.
        if (got.lost && !done) {
            reply.lost = true;
            std::lock_guard<std::mutex> lock(state_);
            lost_ = true;
            break;
        }
    }
    return reply;
}

// Writes and reads one step, repeating it while the SIM reports busy. A submit is never repeated
// here, as that could send a message twice. The caller holds io throughout, pauses included.
Reply Session::exchange(const char *bytes, std::size_t n, Expect expect, unsigned timeout_ms, bool submit) {
    for (;;) {
        transcript_len_ = 0;
        blank_before_ = SIZE_MAX;
        if (!write_comm(port, bytes, static_cast<int>(n))) {
            Reply r;
            r.lost = true;
            return r;
        }
        Reply r = read_reply(expect, timeout_ms);
        ++traffic_.replies;
        // The first seconds after a start or restart the SIM may still be busy.
        const bool busy = (r.final == LineKind::cme_error && r.code == 14) ||
                          (r.final == LineKind::cms_error && r.code == 314);
        // Retries only if the pause ends within the window: with busy_until_ at 40000, a busy
        // answer at 39000 is tried again, one at 39001 is returned.
        if (!busy || submit || serial::monotonic_ms() + kBusyRetryMs > busy_until_) return r;
        {
            std::lock_guard<std::mutex> lock(state_);
            ++counters_.simBusyRetries;
        }
        serial::sleep_ms(kBusyRetryMs);
    }
}

Reply Session::command(const char *text, Expect expect) {
    unsigned timeout;
    {
        // Copied under a short lock, so set_timeouts never waits for a dialogue; a change applies
        // from the next command.
        std::lock_guard<std::mutex> lock(state_);
        timeout = command_ms_;
    }
    last_command_ = text;
    return exchange(text, std::strlen(text), expect, timeout, false);
}

Reply Session::submit_body(const char *bytes, std::size_t n) {
    unsigned timeout;
    {
        std::lock_guard<std::mutex> lock(state_);
        timeout = submit_ms_;
    }
    return exchange(bytes, n, Expect::final, timeout, true);
}

// Given "OK" and then a notice, the first pass stops at the OK and leaves the rest in inbox_; that
// moves to held_ and the second pass queues the notice.
void Session::drain(const char *bytes, std::size_t n) {
    // Outside a dialogue a final result code is stray: drop it and go on, so
    // what follows it (a notice) is handled now and in order.
    Reply ignored;
    for (;;) {
        bool done = false;
        transcript_len_ = 0;
        feed(bytes, n, Expect::final, ignored, done);
        if (inbox_pos_ == inbox_len_) return;
        n = inbox_len_ - inbox_pos_;
        std::memcpy(held_, inbox_ + inbox_pos_, n);
        inbox_pos_ = inbox_len_ = 0;
        bytes = held_;
    }
}

// Works through left-over bytes before reading, to keep the order of arrival. It ends at the first
// read that brings nothing or at the deadline, so a timeout of 0 makes exactly one read.
bool Session::pump(unsigned timeout_ms) {
    if (inbox_pos_ < inbox_len_) {
        std::size_t n = inbox_len_ - inbox_pos_;
        std::memcpy(held_, inbox_ + inbox_pos_, n);
        inbox_pos_ = inbox_len_ = 0;
        drain(held_, n);
    }
    const std::uint64_t deadline = serial::monotonic_ms() + timeout_ms;
    char buf[512];
    for (;;) {
        const std::uint64_t now = serial::monotonic_ms();
        serial::ReadSome got =
            serial::read_some(port, buf, sizeof buf, now >= deadline ? 0 : static_cast<unsigned>(deadline - now));
        traffic_.bytes += got.bytes;
        if (got.bytes > 0) drain(buf, got.bytes);
        if (got.lost) {
            std::lock_guard<std::mutex> lock(state_);
            lost_ = true;
            return false;
        }
        if (got.bytes == 0 || serial::monotonic_ms() >= deadline) return true;
    }
}

// Alternates between looking at the queue and short slices of reading. A timeout of 0 only looks
// at the queue and does not touch the port.
int Session::wait_notice(unsigned timeout_ms, TelvaneNotice &out) {
    const std::uint64_t deadline = serial::monotonic_ms() + timeout_ms;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(state_);
            if (queue_count_ > 0) {
                out = queue_[queue_head_];
                queue_head_ = (queue_head_ + 1) % kQueue;
                --queue_count_;
                return 1;
            }
            // Checked after the queue, so notices received before the loss are still handed out.
            if (lost_) return -2;
        }
        const std::uint64_t now = serial::monotonic_ms();
        if (now >= deadline) return 0;
        // With 120 ms left, the slices are about 50, 50 and 20 ms.
        const unsigned slice = static_cast<unsigned>(std::min<std::uint64_t>(deadline - now, kWaitSliceMs));
        // Must not block: a dialogue may hold io far longer than this caller's timeout.
        std::unique_lock<std::mutex> io_lock(io, std::try_to_lock);
        if (io_lock.owns_lock()) {
            if (port == nullptr) return -1;
            pump(slice);
        } else {
            // A dialogue has the port: it queues what it sees.
            std::unique_lock<std::mutex> lock(state_);
            // Releases state_ while waiting, so the dialogue can queue. A lost line sends no
            // wake-up and is seen when the slice ends.
            noticed_.wait_for(lock, std::chrono::milliseconds(slice), [&] { return queue_count_ > 0 || lost_; });
        }
    }
}

}  // namespace telvane::at
