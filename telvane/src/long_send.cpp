// Long messages sent as one: the parts of a concatenated set, each through
// AT+CMGS, its prompt, the PDU and the network's answer.
#include "long_send.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "io.hpp"
#include "pdu/long_text.hpp"
#include "send.hpp"

namespace telvane {
namespace {

using at::Expect;
using at::LineKind;
using at::Reply;
using at::code_of;
using at::refused_by_modem;

constexpr char kCtrlZ = 0x1A;
constexpr char kEscape[] = "\x1b";

// --- references ---------------------------------------------------------

// The destinations most recently sent to, with the references each was last
// given and the references of its sets still in flight (a set that failed
// part way may be resumed). 8-bit and 16-bit references share one space: a
// reference below 256 held by a set of either kind is not given to another.
// The least recently used slot makes room.
struct ReferenceSlot {
    char number[pdu::kMaxDestination + 4];
    std::uint8_t last;
    std::uint16_t last16;
    std::uint8_t held[65536 / 8];  // a bit per reference
    std::uint64_t used;            // 0: free
};
constexpr std::size_t kReferenceSlots = 32;
std::mutex references_lock;
ReferenceSlot references[kReferenceSlots];
std::uint64_t reference_clock = 0;
std::uint8_t reference_seed = 0;

// The slot of number, made when absent. Called with references_lock held.
ReferenceSlot &slot_of(const char *number) {
    ReferenceSlot *oldest = &references[0];
    for (ReferenceSlot &r : references) {
        if (r.used != 0 && std::strcmp(r.number, number) == 0) {
            r.used = ++reference_clock;
            return r;
        }
        if (r.used < oldest->used) oldest = &r;
    }
    ReferenceSlot &r = *oldest;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.number, sizeof r.number, "%s", number);
    // A new slot starts somewhere else than the last one did, so that a
    // number that was crowded out does not start over at the same place.
    reference_seed = static_cast<std::uint8_t>(reference_seed + 97);
    r.last = reference_seed;
    r.last16 = static_cast<std::uint16_t>(reference_seed * 257u + 256u);
    r.used = ++reference_clock;
    return r;
}

bool is_held(const ReferenceSlot &r, unsigned ref) { return (r.held[ref / 8] >> (ref % 8) & 1) != 0; }
void set_held(ReferenceSlot &r, unsigned ref, bool on) {
    const auto bit = static_cast<std::uint8_t>(1u << (ref % 8));
    r.held[ref / 8] = static_cast<std::uint8_t>(on ? r.held[ref / 8] | bit : r.held[ref / 8] & ~bit);
}

// --- the dialogue -------------------------------------------------------


std::uint32_t fingerprint(const char *text, std::size_t len, const char *number, const char *smsc,
                          std::int32_t flags) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    auto mix = [&h](const char *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
        h = (h ^ 0xFFu) * 16777619u;  // a separator no text byte equals after UTF-8 checks
    };
    mix(text, len);
    mix(number, std::strlen(number));
    mix(smsc, std::strlen(smsc));
    const char f = static_cast<char>(flags & (TELVANE_LONG_STATUS_REPORT | TELVANE_LONG_REF16));
    mix(&f, 1);
    return h;
}

}  // namespace

int plan_long_msg(const char *utf8, std::int32_t flags, TelvanePlan &out) {
    pdu::LongPlan plan;
    const bool ok = pdu::plan_long_text(utf8, plan, (flags & TELVANE_LONG_REF16) != 0);
    std::memset(&out, 0, sizeof out);
    out.badOffset = -1;
    switch (plan.error) {
    case pdu::PlanError::none: out.result = TELVANE_PLAN_OK; break;
    case pdu::PlanError::empty: out.result = TELVANE_PLAN_EMPTY; break;
    case pdu::PlanError::bad_utf8:
        out.result = TELVANE_PLAN_BAD_UTF8;
        out.badOffset = static_cast<std::int32_t>(plan.bad_offset);
        break;
    case pdu::PlanError::too_long: out.result = TELVANE_PLAN_TOO_LONG; break;
    }
    if (!ok) return 0;
    out.encoding = plan.encoding == pdu::LongEncoding::gsm7 ? TELVANE_ENCODING_GSM7 : TELVANE_ENCODING_UCS2;
    out.parts = static_cast<std::int32_t>(plan.parts);
    for (std::size_t i = 0; i < plan.parts; ++i) {
        out.size[i] = plan.size[i];
        out.offset[i] = plan.begin[i];
    }
    return out.parts;
}

std::uint16_t take_reference(const char *number, bool ref16) {
    std::lock_guard<std::mutex> lock(references_lock);
    ReferenceSlot &r = slot_of(number);
    const unsigned span = ref16 ? 65536u : 256u;
    unsigned ref = ref16 ? r.last16 : r.last;
    for (unsigned i = 0; i < span; ++i) {
        ref = (ref + 1) % span;
        if (!is_held(r, ref)) break;
    }
    set_held(r, ref, true);
    if (ref16)
        r.last16 = static_cast<std::uint16_t>(ref);
    else
        r.last = static_cast<std::uint8_t>(ref);
    return static_cast<std::uint16_t>(ref);
}

void hold_reference(const char *number, std::uint16_t ref) {
    std::lock_guard<std::mutex> lock(references_lock);
    set_held(slot_of(number), ref, true);
}

void release_reference(const char *number, std::uint16_t ref) {
    std::lock_guard<std::mutex> lock(references_lock);
    set_held(slot_of(number), ref, false);
}

int send_long_msg(at::Session &s, const char *utf8, const char *number, const char *smsc, std::int32_t flags,
                  TelvaneLongSend &state) {
    std::lock_guard<std::mutex> lock(s.io);
    s.begin_call();
    auto refuse = [&s]() {
        s.set_result(TELVANE_REFUSED, -1, "");
        return 0;
    };
    const bool fresh = state.parts == 0;
    if (fresh) {
        std::memset(&state, 0, sizeof state);
        state.reference = -1;
        state.error = -1;
        for (std::int32_t &mr : state.messageRef) mr = -1;
        state.code = TELVANE_REFUSED;
    }

    // The input, checked as bSendMsg checks it; a PDU send puts 86 in front.
    if (smsc == nullptr) smsc = "";
    if (number == nullptr || strnlen(number, pdu::kMaxDestination + 1) > pdu::kMaxDestination) return refuse();
    char destination[pdu::kMaxDestination + 4];
    std::snprintf(destination, sizeof destination, "%s", number);
    if (apply_number_rules(destination, true) == NumberRule::refused || !plain_number(destination)) return refuse();
    pdu::Address address;
    if (!pdu::destination_address(destination, address)) return refuse();
    const bool ref16 = (flags & TELVANE_LONG_REF16) != 0;
    pdu::LongPlan plan;
    if (!pdu::plan_long_text(utf8, plan, ref16)) return refuse();
    const std::uint32_t check = fingerprint(utf8, plan.length, destination, smsc, flags);
    if (!fresh && (state.check != check || state.parts != static_cast<std::int32_t>(plan.parts) ||
                   state.reference < 0 || state.reference > (ref16 ? 65535 : 255)))
        return refuse();

    pdu::LongSubmit how;
    how.smsc = smsc;
    how.destination = destination;
    how.status_report = (flags & TELVANE_LONG_STATUS_REPORT) != 0;
    // Every part is built before the first goes out: a service centre the
    // PDU cannot carry is refused with nothing sent.
    {
        char body[pdu::kLongPduSize];
        pdu::HexWriter w(body, sizeof body);
        if (pdu::build_long_submit(w, utf8, plan, 0, how, nullptr) != pdu::SubmitError::none) return refuse();
    }
    if (fresh) {
        state.reference = plan.concatenated() ? take_reference(destination, ref16) : 0;
        state.parts = static_cast<std::int32_t>(plan.parts);
        state.check = check;
    } else if (plan.concatenated()) {
        hold_reference(destination, static_cast<std::uint16_t>(state.reference));
    }
    how.reference = static_cast<std::uint16_t>(state.reference);
    state.failedPart = 0;
    state.code = TELVANE_DONE;
    state.error = -1;

    const bool switch_format = !bSMSFormatPDU;
    if (switch_format) s.command("AT+CMGF=0\r", Expect::final);
    char command[32] = "";
    bool lost = false;
    for (std::size_t i = 0; i < plan.parts; ++i) {
        if (state.messageRef[i] >= 0) continue;
        char body[pdu::kLongPduSize];
        pdu::HexWriter w(body, sizeof body);
        std::size_t tpdu = 0;
        if (pdu::build_long_submit(w, utf8, plan, i, how, &tpdu) != pdu::SubmitError::none) {
            state.failedPart = static_cast<std::int32_t>(i + 1);
            state.code = TELVANE_REFUSED;
            s.set_result(TELVANE_REFUSED, -1, "");
            break;
        }
        w.raw(kCtrlZ);
        std::snprintf(command, sizeof command, "AT+CMGS=%u\r", static_cast<unsigned>(tpdu));
        Reply r = s.command(command, Expect::prompt);
        const bool prompted = r.prompt;
        if (prompted) {
            r = s.submit_body(body, w.length());
        } else if (!r.lost && !refused_by_modem(r)) {
            write_text(s.port, kEscape);  // no prompt: cancel whatever half-open input
        }
        // Only the answer to the body tells the part went: a +CMGS: before
        // the prompt is a late answer to something else.
        if (prompted && r.message_ref >= 0) {
            state.messageRef[i] = r.message_ref;
            ++state.sent;
            s.set_message_ref(r.message_ref);
            s.set_result(TELVANE_DONE, -1, command);
            continue;
        }
        state.failedPart = static_cast<std::int32_t>(i + 1);
        state.code = code_of(r);
        if (state.code == TELVANE_DONE) state.code = TELVANE_REPLY_UNUSABLE;  // OK without prompt or +CMGS:
        state.error = r.code;
        s.set_result(state.code, r.code, command);
        lost = r.lost;
        break;
    }
    if (switch_format && !lost) {
        const TelvaneResult kept = s.result();
        s.command("AT+CMGF=1\r", Expect::final);
        s.set_result(kept.code, kept.error, kept.command);
    }
    const bool complete = state.sent == state.parts;
    if (complete && plan.concatenated()) release_reference(destination, static_cast<std::uint16_t>(state.reference));
    return complete ? 1 : 0;
}

}  // namespace telvane
