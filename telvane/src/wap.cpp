// WAP push: a Service Indication in one 8-bit message to port 2948.
#include <cstdio>

#include "codepage/codepage.hpp"
#include "io.hpp"
#include "pdu/pdu.hpp"
#include "responsive.hpp"
#include "send.hpp"
#include "texts.hpp"

namespace telvane {
namespace {

// ANSI text to UTF-8 into out (cap octets); returns the octets needed, so a
// result above cap means it did not fit.
std::size_t to_utf8(const char *text, std::size_t len, char *out, std::size_t cap) {
    char16_t units[pdu::kMaxPushTexts];
    std::size_t n = codepage::ansi_to_utf16(text, len, units, pdu::kMaxPushTexts);
    return codepage::utf16_to_utf8(units, n, out, cap);
}

}  // namespace

bool prepare_wap_push(const char *number, const char *title, const char *url, Status &st, Outgoing &out) {
    if (title == nullptr || title[0] == '\0') {
        st.set(texts::kEmptyTitle);
        return false;
    }
    if (url == nullptr || url[0] == '\0') {
        st.set(texts::kEmptyUrl);
        return false;
    }
    if (number == nullptr || strnlen(number, 12) != 11) {
        st.set(texts::kNumberNot11);
        return false;
    }
    // One message holds 140 octets of user data, 104 of them for the two
    // texts. Every ANSI byte gives at least one UTF-8 octet, so longer ANSI
    // texts are refused before any conversion.
    constexpr std::size_t kMax = pdu::kMaxPushTexts;
    std::size_t url_ansi = strnlen(url, kMax + 1);
    std::size_t title_ansi = strnlen(title, kMax + 1);
    char url8[kMax], title8[kMax];
    std::size_t url_len = 0, title_len = 0;
    if (url_ansi + title_ansi <= kMax) {
        url_len = to_utf8(url, url_ansi, url8, kMax);
        title_len = to_utf8(title, title_ansi, title8, kMax);
    }
    if (url_ansi + title_ansi > kMax || url_len + title_len > kMax) {
        st.set(texts::kPushTooLong);
        return false;
    }

    pdu::HexWriter w(out.body, sizeof out.body);
    if (!pdu::build_wap_push(w, number, url8, url_len, title8, title_len)) {
        st.set(texts::kPushTooLong);
        return false;
    }
    std::size_t tpdu = w.octets() - 1;  // less the one-octet service-centre field
    w.raw(0x1A);
    out.body_len = w.length();
    out.wide = true;
    std::snprintf(out.command, sizeof out.command, "AT+CMGS=%u\r", static_cast<unsigned>(tpdu));
    return true;
}

bool send_wap_push(Handle port, const char *number, const char *title, const char *url, char *status) {
    if (at::Session *s = at::find(port)) return responsive::send_wap_push(*s, number, title, url, status);
    Status st(status);
    Outgoing out;
    if (!prepare_wap_push(number, title, url, st, out)) return false;
    write_text(port, out.command);
    serial::sleep_ms(100);
    char prompt[257];
    read_text(port, prompt, 256);
    write_comm(port, out.body, static_cast<int>(out.body_len));

    st.set(texts::kSendTimeout);
    switch (await_confirmation(port)) {
    case Confirmation::sent:
        st.set(texts::kSent);
        return true;
    case Confirmation::error:
        st.set(texts::kCmsError);
        return false;
    case Confirmation::none:
        break;
    }
    return false;
}

}  // namespace telvane
