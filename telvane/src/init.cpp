// Modem initialisation and SIM clearing.
#include "io.hpp"
#include "responsive.hpp"
#include "texts.hpp"

namespace telvane {
namespace {

constexpr std::size_t kInitRead = 4096;
constexpr char kCscaMarker[] = "+CSCA: \"+";

}  // namespace

bool read_smsc(const char *reply, std::size_t got, ModemInfo *info) {
    const char *at = find_bytes(reply, got, kCscaMarker);
    if (at == nullptr) return false;
    if (info != nullptr) {
        // 13 characters, fewer when the reply ends sooner.
        const char *number = at + (sizeof kCscaMarker - 1);
        const char *end = reply + got;
        std::size_t n = 0;
        while (n < sizeof info->smscNumber - 1 && number + n < end && number[n] != '\0') ++n;
        std::memset(info->smscNumber, 0, sizeof info->smscNumber);
        std::memcpy(info->smscNumber, number, n);
        info->baudRate = 9600;
    }
    return true;
}

bool auto_init(Handle port, ModemInfo *info, int text_mode, char *status) {
    if (at::Session *s = at::find(port)) return responsive::auto_init(*s, info, text_mode, status);
    Status st(status);
    char reply[kInitRead + 1];

    // Wake the modem; whatever it says is not looked at.
    write_text(port, "AT\r");
    serial::sleep_ms(1000);
    read_text(port, reply, kInitRead);

    write_text(port, "ATE1\r");
    read_text(port, reply, kInitRead);
    serial::sleep_ms(1000);

    // The flag follows the request, whatever the modem answers.
    const bool pdu = text_mode == 0;
    bSMSFormatPDU = pdu;
    write_text(port, pdu ? "AT+CMGF=0\r" : "AT+CMGF=1\r");
    serial::sleep_ms(1000);
    std::size_t got = read_text(port, reply, kInitRead);
    if (!contains(reply, got, "OK")) {
        st.set(texts::kCmgfTimeout);
        return false;
    }

    write_text(port, "AT+CSCA?\r");
    serial::sleep_ms(1000);
    got = read_text(port, reply, kInitRead);
    if (!read_smsc(reply, got, info)) {
        st.set(texts::kCscaTimeout);
        return false;
    }
    return true;
}

bool clr_sim(Handle port) {
    if (at::Session *s = at::find(port)) return responsive::clr_sim(*s);
    constexpr std::size_t kRead = 256;
    char reply[kInitRead + 1];

    write_text(port, "AT+CMGF=1\r");
    serial::sleep_ms(1500);
    read_text(port, reply, kRead);

    serial::sleep_ms(1500);
    // A listing that brings nothing means an empty SIM, but only when the
    // command reached the modem: a line that is gone clears nothing.
    if (!write_text(port, "AT+CMGL=\"ALL\"\r")) return false;

    // Watch the listing until the first entry shows, or three reads bring
    // nothing. Only the newest bytes are kept: enough to see the marker.
    Window<4096> listing;
    bool present = false;
    int empty = 0;
    for (;;) {
        serial::sleep_ms(1500);
        std::size_t got = read_text(port, reply, kRead);
        if (got > 0) {
            listing.append(reply, got);
            if (contains(listing.text(), listing.size(), "+CMGL:")) present = true;
        } else {
            ++empty;
        }
        if (present) break;
        if (empty >= 3) return true;
    }

    serial::sleep_ms(1000);
    write_text(port, "AT+CMGD=1,4\r");

    // Confirmed by the echo of the command followed by its OK.
    Window<5120> confirm;
    for (int attempt = 0; attempt < 3; ++attempt) {
        serial::sleep_ms(2000);
        std::size_t got = read_text(port, reply, kInitRead);
        if (got > 0) confirm.append(reply, got);
        if (contains(confirm.text(), confirm.size(), "AT+CMGD=1,4\r\r\nOK\r\n")) return true;
    }
    return false;
}

}  // namespace telvane
