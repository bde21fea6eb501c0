// SMS submission: one message per call, UCS-2 in PDU format for wide texts,
// text format otherwise.
#include "send.hpp"

#include <cstdio>

#include "codepage/codepage.hpp"
#include "io.hpp"
#include "pdu/pdu.hpp"
#include "responsive.hpp"
#include "texts.hpp"

namespace telvane {
namespace {

constexpr unsigned char kWide = 0xA1;
constexpr char kCtrlZ = 0x1A;

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#'; }

// PDU format: the SMS-SUBMIT in hex with its Ctrl-Z, and the AT+CMGS command
// with the TPDU length. False (status set) when a number does not fit.
bool build_pdu_part(const char *part, std::size_t len, const char *number, const char *smsc, Status &st,
                    Outgoing &out) {
    char16_t units[pdu::kMaxUcs2Units];
    std::size_t count = codepage::ansi_to_utf16(part, len, units, pdu::kMaxUcs2Units);
    pdu::HexWriter w(out.body, sizeof out.body);
    pdu::SubmitError err = pdu::build_submit(w, smsc, number, units, count);
    if (err != pdu::SubmitError::none) {
        st.set(err == pdu::SubmitError::smsc ? texts::kBadSmsc : texts::kBadNumber);
        return false;
    }
    // TPDU length: everything after the service-centre field.
    std::uint8_t smsc_octets = 0;
    pdu::HexReader(out.body, 2).octet(smsc_octets);
    std::size_t tpdu = w.octets() - smsc_octets - 1;
    w.raw(kCtrlZ);
    out.body_len = w.length();
    std::snprintf(out.command, sizeof out.command, "AT+CMGS=%u\r", static_cast<unsigned>(tpdu));
    return true;
}

// Text format: the body with its Ctrl-Z, and AT+CMGS with the number.
void build_text_part(const char *part, std::size_t len, const char *number, Outgoing &out) {
    std::snprintf(out.command, sizeof out.command, "AT+CMGS=%s\r", number);
    // Ctrl-Z ends the body and ESC cancels it: inside the text they would let
    // the rest be taken as commands, so they go out as '?'.
    if (len > kPartUnits) len = kPartUnits;  // a narrow first part never is longer
    for (std::size_t i = 0; i < len; ++i) out.body[i] = (part[i] == kCtrlZ || part[i] == 0x1B) ? '?' : part[i];
    out.body[len] = kCtrlZ;
    out.body_len = len + 1;
}

void submit_pdu(Handle port, const Outgoing &out, Status &st) {
    st.set("if PDU");
    st.append(out.command);
    write_text(port, out.command);
    serial::sleep_ms(100);
    char prompt[257];
    read_text(port, prompt, 256);
    write_comm(port, out.body, static_cast<int>(out.body_len));
    st.append(out.command);
}

void submit_text(Handle port, const Outgoing &out, Status &st) {
    if (bSMSFormatPDU) {
        write_text(port, "AT+CMGF=1\r");
        serial::sleep_ms(100);
        st.set("if bSMSFormatPDU");
    }
    write_text(port, out.command);
    serial::sleep_ms(100);
    st.append(out.command);
    char prompt[257];
    read_text(port, prompt, 256);
    write_comm(port, out.body, static_cast<int>(out.body_len));
    st.append(out.body, out.body_len);
}

}  // namespace

// A number goes into an AT command: only dialling characters, bounded.
bool plain_number(const char *number) {
    std::size_t n = std::strlen(number);
    if (n == 0 || n > pdu::kMaxDestination) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!is_number_char(number[i])) return false;
    return true;
}

bool is_wide(const char *text, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) >= kWide) return true;
    return false;
}

std::size_t first_part(const char *text, std::size_t len) {
    const bool wide = is_wide(text, len);
    const std::size_t narrow_units = wide ? 2 : 1;
    std::size_t units = 0;
    for (std::size_t i = 0; i < len; ++i)
        units += static_cast<unsigned char>(text[i]) >= kWide ? 1 : narrow_units;
    if (units <= kPartUnits) return len;
    std::size_t i = 0;
    units = 0;
    while (i < len && units < kPartUnits) {
        if (static_cast<unsigned char>(text[i]) >= kWide) {
            i += i + 1 < len ? 2 : 1;
            units += 2;
        } else {
            i += 1;
            units += narrow_units;
        }
    }
    return i;
}

NumberRule apply_number_rules(char *number, bool wide) {
    std::size_t n = std::strlen(number);
    if (n >= 11 && number[0] == '1' && number[1] == '3') {
        const char *prefix = wide ? "86" : "+86";
        std::size_t k = std::strlen(prefix);
        std::memmove(number + k, number, n + 1);
        std::memcpy(number, prefix, k);
        return NumberRule::prefixed;
    }
    if (std::strncmp(number, "8613", 4) == 0 && n != 13) return NumberRule::refused;
    return NumberRule::unchanged;
}

bool prepare_send(const char *text, char *number, const char *smsc, char *rest, Status &st, Outgoing &out) {
    if (rest != nullptr) std::memset(rest, 0, 4);
    if (text == nullptr) return false;
    // strnlen: a text without a terminator nearby is refused, not run over.
    std::size_t len = strnlen(text, TELVANE_MAX_TEXT + 1);
    if (len > TELVANE_MAX_TEXT) return false;

    std::size_t part = first_part(text, len);
    if (part < len && rest != nullptr) {
        std::memcpy(rest, text + part, len - part);
        rest[len - part] = '\0';
    }
    if (part == 0) {
        st.set(texts::kEmptyMessage);
        return false;
    }
    out.wide = is_wide(text, part);
    if (number == nullptr || apply_number_rules(number, out.wide) == NumberRule::refused || !plain_number(number)) {
        st.set(texts::kBadNumber);
        return false;
    }
    if (out.wide) return build_pdu_part(text, part, number, smsc, st, out);
    build_text_part(text, part, number, out);
    return true;
}

bool send_msg(Handle port, const char *text, char *number, const char *smsc, char *rest, char *status) {
    if (at::Session *s = at::find(port)) return responsive::send_msg(*s, text, number, smsc, rest, status);
    Status st(status);
    Outgoing out;
    if (!prepare_send(text, number, smsc, rest, st, out)) return false;
    if (out.wide)
        submit_pdu(port, out, st);
    else
        submit_text(port, out, st);

    const Confirmation answer = await_confirmation(port);
    const bool sent = answer == Confirmation::sent;
    if (sent) st.set(texts::kSent);
    if (answer == Confirmation::error) st.append(texts::kCmsError);
    if (bSMSFormatPDU) {
        write_text(port, "AT+CMGF=0\r");
        serial::sleep_ms(100);
    }
    return sent;
}

}  // namespace telvane
