// bSendMsg: the cutter, the number rules, the SMS-SUBMIT builder and the
// whole submission dialogue. Input: a flag byte (bit 0: the modem stands in
// PDU format; bits 1-7: room of the PDU buffer), then text, number and
// service centre separated by zero bytes, then the modem's reply stream.
#include <cstring>
#include <string>

#include "codepage/codepage.hpp"
#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "io.hpp"
#include "pdu/pdu.hpp"
#include "send.hpp"
#include "texts.hpp"

namespace {

using telvane::kPartUnits;

bool wide_byte(char c) { return static_cast<unsigned char>(c) >= 0xA1; }

// Units of a text as the cutter counts them: every character 2 in a wide
// text (a wide character is two bytes), 1 in a narrow one.
std::size_t units_of(const std::string &t, std::size_t len, bool wide) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (wide_byte(t[i])) {
            units += 2;
            ++i;
        } else {
            units += wide ? 2 : 1;
        }
    }
    return units;
}

void check_cutter(const std::string &text) {
    const bool wide = telvane::is_wide(text.data(), text.size());
    bool any = false;
    for (char c : text) any = any || wide_byte(c);
    FUZZ_CHECK(wide == any);
    std::size_t part = telvane::first_part(text.data(), text.size());
    FUZZ_CHECK(part <= text.size());
    FUZZ_CHECK(units_of(text, part, wide) <= kPartUnits);
    if (part < text.size()) {
        // Cut only when the whole text does not fit, and as late as possible.
        FUZZ_CHECK(units_of(text, text.size(), wide) > kPartUnits);
        FUZZ_CHECK(units_of(text, part, wide) + 2 > kPartUnits);
    }
    FUZZ_CHECK(text.empty() || part > 0);
}

void check_number_rules(const std::string &number, bool wide) {
    // The caller leaves room for three more characters.
    fuzz::Guarded buf(number.size() + 1 + 3);
    std::memcpy(buf.data(), number.c_str(), number.size() + 1);
    telvane::NumberRule rule = telvane::apply_number_rules(buf.data(), wide);
    FUZZ_CHECK(buf.guards_intact());
    std::string after(buf.data());
    if (number.size() >= 11 && number.compare(0, 2, "13") == 0) {
        FUZZ_CHECK(rule == telvane::NumberRule::prefixed);
        FUZZ_CHECK(after == (wide ? "86" : "+86") + number);
    } else if (number.compare(0, 4, "8613") == 0 && number.size() != 13) {
        FUZZ_CHECK(rule == telvane::NumberRule::refused);
    } else {
        FUZZ_CHECK(rule == telvane::NumberRule::unchanged);
        FUZZ_CHECK(after == number);
    }
}

bool hex_text(const char *s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F'))) return false;
    return true;
}

void check_builder(const std::string &text, const std::string &number, const std::string &smsc, std::size_t room) {
    char16_t units[telvane::pdu::kMaxUcs2Units];
    std::size_t count = telvane::codepage::ansi_to_utf16(text.data(), text.size(), units, telvane::pdu::kMaxUcs2Units);
    FUZZ_CHECK(count <= telvane::pdu::kMaxUcs2Units);
    fuzz::Guarded hex(room);
    telvane::pdu::HexWriter w(hex.data(), hex.size());
    telvane::pdu::SubmitError err = telvane::pdu::build_submit(w, smsc.c_str(), number.c_str(), units, count);
    FUZZ_CHECK(hex.guards_intact());
    if (room > 0) FUZZ_CHECK(hex.text_length() < room);
    if (err != telvane::pdu::SubmitError::none) return;
    FUZZ_CHECK(w.ok());
    FUZZ_CHECK(hex.text_length() == w.length() && w.length() % 2 == 0);
    FUZZ_CHECK(hex_text(hex.data(), w.length()));
    // The user data closes the PDU: its length octet, then the units high octet first.
    std::string tail;
    static const char digits[] = "0123456789ABCDEF";
    auto put = [&](unsigned v) {
        tail += digits[v >> 4 & 15];
        tail += digits[v & 15];
    };
    put(static_cast<unsigned>(2 * count));
    for (std::size_t i = 0; i < count; ++i) {
        put(units[i] >> 8);
        put(units[i] & 0xFF);
    }
    FUZZ_CHECK(w.length() >= tail.size());
    FUZZ_CHECK(std::memcmp(hex.data() + w.length() - tail.size(), tail.data(), tail.size()) == 0);
}

bool has(const std::string &hay, const char *needle) { return hay.find(needle) != std::string::npos; }

void check_dialogue(const std::string &text, const std::string &number, const std::string &smsc, bool pdu_format,
                    const std::uint8_t *replies, std::size_t reply_size) {
    telvane::bSMSFormatPDU = pdu_format;
    fuzz::FakeModem::load(replies, reply_size);
    fuzz::Guarded number_buf(number.size() + 1 + 3);
    std::memcpy(number_buf.data(), number.c_str(), number.size() + 1);
    fuzz::Guarded rest(TELVANE_REST_SIZE, 0x5A);
    fuzz::Guarded status(TELVANE_STATUS_SIZE);

    bool sent = telvane::send_msg(fuzz::FakeModem::handle(), text.c_str(), number_buf.data(), smsc.c_str(),
                                  rest.data(), status.data());
    FUZZ_CHECK(number_buf.guards_intact() && rest.guards_intact() && status.guards_intact());
    FUZZ_CHECK(status.text_length() < TELVANE_STATUS_SIZE);
    const auto &writes = fuzz::FakeModem::writes();
    if (text.size() > TELVANE_MAX_TEXT) {
        // Refused whole: nothing handed back, nothing sent.
        FUZZ_CHECK(std::memcmp(rest.data(), "\0\0\0\0", 4) == 0);
        FUZZ_CHECK(!sent && writes.empty());
        return;
    }
    std::size_t part = telvane::first_part(text.data(), text.size());
    if (part < text.size()) {
        FUZZ_CHECK(rest.text_length() == text.size() - part);
        FUZZ_CHECK(std::memcmp(rest.data(), text.data() + part, text.size() - part) == 0);
    }
    if (part == 0) {
        FUZZ_CHECK(!sent && writes.empty());
        FUZZ_CHECK(std::strcmp(status.data(), telvane::texts::kEmptyMessage) == 0);
        return;
    }
    if (writes.empty()) {
        // Refused before the modem was asked anything.
        FUZZ_CHECK(!sent);
        FUZZ_CHECK(std::strcmp(status.data(), telvane::texts::kBadNumber) == 0 ||
                   std::strcmp(status.data(), telvane::texts::kBadSmsc) == 0);
        return;
    }
    // The body is the one write with a Ctrl-Z, which ends it; it holds no
    // ESC. Every other write is one AT command ending in its carriage return.
    std::size_t bodies = 0;
    for (const std::string &w : writes) {
        if (w.find('\x1A') != std::string::npos) {
            ++bodies;
            FUZZ_CHECK(w.find('\x1A') == w.size() - 1);
            FUZZ_CHECK(w.find('\x1B') == std::string::npos);
        } else {
            FUZZ_CHECK(w.compare(0, 2, "AT") == 0);
            FUZZ_CHECK(w.find('\r') == w.size() - 1);
            FUZZ_CHECK(w.find('\x1B') == std::string::npos);
            FUZZ_CHECK(w.find('\n') == std::string::npos && w.find('\0') == std::string::npos);
        }
    }
    FUZZ_CHECK(bodies == 1);

    // The prompt read, then at most seven reads for the confirmation.
    const auto &reads = fuzz::FakeModem::reads();
    FUZZ_CHECK(!reads.empty() && reads.size() <= 8);
    bool expect = false;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        FUZZ_CHECK(reads[i].capacity == 256);
        if (reads[i].bytes.empty()) continue;
        if (has(reads[i].bytes, "+CMGS:")) {
            expect = true;
            FUZZ_CHECK(i + 1 == reads.size());
            break;
        }
        if (has(reads[i].bytes, "ERROR")) {
            FUZZ_CHECK(i + 1 == reads.size());
            break;
        }
    }
    FUZZ_CHECK(sent == expect);
    if (sent) FUZZ_CHECK(std::strcmp(status.data(), telvane::texts::kSent) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    std::uint8_t flags = in.byte();
    std::string text = in.field(0);
    std::string number = in.field(0);
    std::string smsc = in.field(0);

    check_cutter(text);
    bool wide = telvane::is_wide(text.data(), text.size());
    check_number_rules(number, wide);
    check_builder(text, number, smsc, static_cast<std::size_t>(flags >> 1) * 4);
    check_builder(text, number, smsc, 512);
    check_dialogue(text, number, smsc, flags & 1, in.here(), in.left());
    return 0;
}
