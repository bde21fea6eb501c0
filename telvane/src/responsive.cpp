#include "responsive.hpp"

#include <cstdio>

#include "recv.hpp"
#include "send.hpp"
#include "texts.hpp"

namespace telvane::responsive {
namespace {

using at::Expect;
using at::code_of;
using at::refused_by_modem;
using at::LineKind;
using at::Reply;

constexpr char kNoticeSettings[] = "AT+CNMI=2,1,0,2,0\r";
constexpr char kEscape[] = "\x1b";

void fail(at::Session &s, const Reply &r, const char *command) { s.set_result(code_of(r), r.code, command); }

// Writes a prepared message: AT+CMGS, its prompt, the body, the network's
// answer. The reply of the step that ended it; *body_answered tells whether
// that was the answer to the body.
Reply submit(at::Session &s, const Outgoing &out, bool *body_answered) {
    *body_answered = false;
    Reply prompt = s.command(out.command, Expect::prompt);
    if (!prompt.prompt) {
        // No prompt within the time-out: cancel whatever half-open input. A
        // +CMGS: seen here answered an earlier message, not this one.
        if (!prompt.lost && !refused_by_modem(prompt)) write_text(s.port, kEscape);
        fail(s, prompt, out.command);
        prompt.message_ref = -1;
        return prompt;
    }
    Reply answer = s.submit_body(out.body, out.body_len);
    *body_answered = true;
    if (answer.message_ref >= 0) {
        s.set_message_ref(answer.message_ref);
        s.set_result(TELVANE_DONE, -1, out.command);
    } else {
        fail(s, answer, out.command);
    }
    return answer;
}

}  // namespace

bool auto_init(at::Session &s, ModemInfo *info, int text_mode, char *status) {
    std::lock_guard<std::mutex> lock(s.io);
    Status st(status);
    s.begin_call();
    s.start_busy_window();

    // Wake the modem and turn echo on; the answers are not looked at.
    s.command("AT\r", Expect::final);
    s.command("ATE1\r", Expect::final);

    // The flag follows the request, whatever the modem answers.
    const bool pdu = text_mode == 0;
    bSMSFormatPDU = pdu;
    const char *format = pdu ? "AT+CMGF=0\r" : "AT+CMGF=1\r";
    Reply r = s.command(format, Expect::final);
    if (!r.ok()) {
        st.set(texts::kCmgfTimeout);
        fail(s, r, format);
        return false;
    }
    r = s.command("AT+CSCA?\r", Expect::final);
    const std::string_view reply = s.transcript();
    if (!read_smsc(reply.data(), reply.size(), info)) {
        st.set(texts::kCscaTimeout);
        s.set_result(r.ok() ? TELVANE_REPLY_UNUSABLE : code_of(r), r.code, "AT+CSCA?");
        return false;
    }
    s.initialised(pdu);
    // New-message and status-report notices; a modem without them still works.
    s.command(kNoticeSettings, Expect::final);
    s.set_result(TELVANE_DONE, -1, kNoticeSettings);
    return true;
}

bool clr_sim(at::Session &s) {
    std::lock_guard<std::mutex> lock(s.io);
    s.begin_call();
    s.command("AT+CMGF=1\r", Expect::final);
    Reply r = s.command("AT+CMGL=\"ALL\"\r", Expect::listing);
    const std::string_view listing = s.transcript();
    if (!contains(listing.data(), listing.size(), "+CMGL:")) {
        // An empty SIM only when the modem said so.
        if (!r.ok()) {
            fail(s, r, "AT+CMGL=\"ALL\"");
            return false;
        }
        return true;
    }
    r = s.command("AT+CMGD=1,4\r", Expect::final);
    fail(s, r, "AT+CMGD=1,4");
    return r.ok();
}

bool send_msg(at::Session &s, const char *text, char *number, const char *smsc, char *rest, char *status) {
    std::lock_guard<std::mutex> lock(s.io);
    Status st(status);
    s.begin_call();
    Outgoing out;
    if (!prepare_send(text, number, smsc, rest, st, out)) {
        s.set_result(TELVANE_REFUSED, -1, "");
        return false;
    }
    // The status trail is the fixed dialogue's, step for step: an error
    // answer shows in it only when it answered the body.
    Reply answer;
    bool body_answered = false;
    if (out.wide) {
        st.set("if PDU");
        st.append(out.command);
        answer = submit(s, out, &body_answered);
        st.append(out.command);
    } else {
        if (bSMSFormatPDU) {
            s.command("AT+CMGF=1\r", Expect::final);
            st.set("if bSMSFormatPDU");
        }
        st.append(out.command);
        answer = submit(s, out, &body_answered);
        st.append(out.body, out.body_len);
    }
    const bool sent = answer.message_ref >= 0;
    if (sent) st.set(texts::kSent);
    if (!sent && body_answered && refused_by_modem(answer)) st.append(texts::kCmsError);
    if (bSMSFormatPDU && !answer.lost) {
        const TelvaneResult kept = s.result();
        s.command("AT+CMGF=0\r", Expect::final);
        s.set_result(kept.code, kept.error, kept.command);
    }
    return sent;
}

int recv_msg(at::Session &s, MessageList *result, int text_mode) {
    if (result == nullptr) {
        s.set_result(TELVANE_REFUSED, -1, "");
        return 0;
    }
    std::lock_guard<std::mutex> lock(s.io);
    result->count = 0;
    for (MessageRecord &rec : result->records) std::memset(rec.text, 0, sizeof rec.text);
    s.begin_call();

    const char *list = text_mode == 1 ? "AT+CMGL=\"REC UNREAD\"\r" : "AT+CMGL=0\r";
    Reply r = s.command(list, Expect::listing);
    fail(s, r, list);
    // Whole entries are reported even when the listing broke off, as the
    // fixed dialogue does: what is not reported is not deleted either.
    const std::string_view listing = s.transcript();
    ListedIndex indexes[TELVANE_MAX_RECORDS];
    const int count = parse_listing(listing.data(), listing.data() + listing.size(), text_mode, result, indexes);
    result->count = count;

    for (int i = 0; i < count; ++i) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "AT+CMGD=%.5s,0\r", indexes[i].digits);
        Reply d = s.command(cmd, Expect::final);
        if (!d.ok() && r.ok()) {
            fail(s, d, cmd);
            r = d;
        }
        if (d.lost) break;
    }
    return count;
}

bool send_wap_push(at::Session &s, const char *number, const char *title, const char *url, char *status) {
    std::lock_guard<std::mutex> lock(s.io);
    Status st(status);
    s.begin_call();
    Outgoing out;
    if (!prepare_wap_push(number, title, url, st, out)) {
        s.set_result(TELVANE_REFUSED, -1, "");
        return false;
    }
    bool body_answered = false;
    const Reply answer = submit(s, out, &body_answered);
    if (answer.message_ref >= 0) {
        st.set(texts::kSent);
        return true;
    }
    st.set(body_answered && refused_by_modem(answer) ? texts::kCmsError : texts::kSendTimeout);
    return false;
}

}  // namespace telvane::responsive
