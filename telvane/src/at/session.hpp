// The state of a port in responsive mode and the one way its dialogues talk
// to the modem: write a command, read reply lines as they arrive until the
// final result code (or the send prompt), keep notices apart.
//
// Sessions live in a fixed table (no allocation); a dialogue holds the
// session's io lock for its whole length, a notice waiter only for short
// slices.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "at/lines.hpp"
#include "reports.hpp"
#include "serial/port.hpp"
#include "telvane.h"

namespace telvane::at {

using serial::Handle;

// What a step waits for besides a final result code.
enum class Expect {
    final,   // OK, ERROR, +CMS ERROR, +CME ERROR
    prompt,  // the "> " of AT+CMGS (or a final result code refusing it)
    listing, // a final result code; the line after a +CMGL/+CMGR header is data
};

struct Reply {
    LineKind final = LineKind::text;  // text: none came
    int code = -1;                    // error number of +CMS/+CME ERROR
    bool prompt = false;
    bool timed_out = false;
    bool lost = false;
    int message_ref = -1;  // from a +CMGS: <mr> line
    bool ok() const { return final == LineKind::ok; }
};

// The typed result (TELVANE_*) a step's reply stands for.
inline int code_of(const Reply &r) {
    if (r.lost) return TELVANE_LINE_LOST;
    switch (r.final) {
    case LineKind::ok: return TELVANE_DONE;
    case LineKind::cms_error: return TELVANE_CMS_ERROR;
    case LineKind::cme_error: return TELVANE_CME_ERROR;
    case LineKind::error: return TELVANE_ERROR;
    default: return TELVANE_NO_ANSWER;
    }
}

// The modem answered with an error result code.
inline bool refused_by_modem(const Reply &r) {
    return r.final == LineKind::error || r.final == LineKind::cms_error || r.final == LineKind::cme_error;
}

// Receives the lines of a listing as they arrive (notices excepted): the
// transcript keeps only the beginning of a long one.
struct LineSink {
    virtual void line(std::string_view line) = 0;

protected:
    ~LineSink() = default;
};

class Session {
public:
    static constexpr std::size_t kTranscript = 10240;  // a listing as the fixed dialogue keeps it
    static constexpr std::size_t kQueue = 32;
    static constexpr unsigned kMinCommandMs = 2000;
    static constexpr unsigned kMinSubmitMs = 9000;
    static constexpr unsigned kBusyWindowMs = 30000;

    Handle port = nullptr;
    std::mutex io;  // a dialogue or a notice-wait slice
    // Sent parts and status reports for iReadReports (any thread; its own
    // lock, taken after io or state_, never before them).
    reports::Ledger reports;

    // --- used with io held ---
    // Writes command (with its CR) and reads until what expect asks for.
    Reply command(const char *text, Expect expect);
    // Writes a message body (ended by Ctrl-Z) and waits for the network's
    // answer: +CMGS: <mr> and OK, or an error.
    Reply submit_body(const char *bytes, std::size_t n);
    // Reads until expect is met or timeout_ms passes, without writing.
    Reply read_reply(Expect expect, unsigned timeout_ms);
    // Reads whatever arrives for up to timeout_ms, handling notices; other
    // lines are dropped. False when the line is lost.
    bool pump(unsigned timeout_ms);
    // Non-notice bytes of the last step, as they arrived (bounded; the
    // beginning is kept).
    std::string_view transcript() const { return {transcript_, transcript_len_}; }

    // Called at the start of every responsive call: applies the session's
    // settings again when the modem restarted.
    void begin_call();
    // Records what the session applies at initialisation.
    void initialised(bool pdu_format) {
        settings_known_ = true;
        pdu_format_ = pdu_format;
    }
    void set_result(int code, int error, const char *command);
    void set_message_ref(int mr) { result_.messageRef = mr; }
    // Lines of the listing steps that follow go to sink too (nullptr: none).
    void set_sink(LineSink *sink) { sink_ = sink; }
    // Changes whenever the slot is reset for a port (state kept beside the
    // session knows it is stale).
    std::uint32_t epoch() const { return epoch_; }
    void start_busy_window();

    // What the modem sent this session and how many answers were waited
    // for (a prompt counts as one): the benchmark's floor.
    struct Traffic {
        std::uint64_t bytes = 0;
        std::uint32_t replies = 0;
    };
    Traffic traffic() const { return traffic_; }

    // --- any thread ---
    void set_timeouts(int command_ms, int submit_ms);
    TelvaneResult result();
    TelvaneCounters counters();
    // 1 notice, 0 time-out, -2 line lost.
    int wait_notice(unsigned timeout_ms, TelvaneNotice &out);
    void reset_state();

private:
    void feed(const char *bytes, std::size_t n, Expect expect, Reply &reply, bool &done);
    void drain(const char *bytes, std::size_t n);
    void handle_line(Expect expect, Reply &reply, bool &done);
    void queue_notice(const TelvaneNotice &n);
    void append_transcript(std::string_view bytes);
    Reply exchange(const char *bytes, std::size_t n, Expect expect, unsigned timeout_ms, bool submit);

    LineSplitter split_;
    // Bytes read but not yet split (what followed a final result code).
    char inbox_[1024];
    std::size_t inbox_pos_ = 0, inbox_len_ = 0;
    char held_[1024];  // what drain is working through
    char transcript_[kTranscript];
    std::size_t transcript_len_ = 0;
    std::size_t blank_before_ = SIZE_MAX;  // transcript length before a trailing blank line
    bool protect_next_ = false;            // the next line is a listing's data
    LineKind second_line_of_ = LineKind::text;
    TelvaneNotice pending_{};
    const char *last_command_ = "";
    LineSink *sink_ = nullptr;
    std::uint32_t epoch_ = 0;
    Traffic traffic_;

    bool settings_known_ = false;
    bool pdu_format_ = true;
    bool restarted_ = false;
    std::uint64_t busy_until_ = 0;

    std::mutex state_;  // guards what follows, and the notice queue
    std::condition_variable noticed_;
    TelvaneNotice queue_[kQueue];
    std::size_t queue_head_ = 0, queue_count_ = 0;
    bool lost_ = false;
    TelvaneResult result_{};
    TelvaneCounters counters_{};
    unsigned command_ms_ = 5000;
    unsigned submit_ms_ = 60000;
};

// The session of a responsive port, or nullptr.
Session *find(Handle port);
// Switches a port's responsive mode; false for a null port or a full table.
bool set_responsive(Handle port, bool on);
// Forgets a port (it is being closed).
void forget(Handle port);

}  // namespace telvane::at
