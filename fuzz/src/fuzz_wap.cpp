// bSendWapPush: the checks, the PDU builder and the submission dialogue.
// Input: number, title and URL separated by zero bytes, a byte giving the
// room of a second, tight PDU buffer, then the modem's reply stream.
#include <cstring>
#include <string>

#include "codepage/codepage.hpp"
#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "kivo_test/hex.hpp"
#include "io.hpp"
#include "pdu/pdu.hpp"
#include "texts.hpp"

namespace {

namespace pdu = telvane::pdu;

std::string utf8(const std::string &ansi) {
    char16_t units[512];
    std::size_t n = telvane::codepage::ansi_to_utf16(ansi.data(), ansi.size(), units, 512);
    char out[2048];
    std::size_t m = telvane::codepage::utf16_to_utf8(units, n, out, sizeof out);
    FUZZ_CHECK(m <= sizeof out);
    return std::string(out, m);
}


// The PDU from its table, built independently of the library.
std::string expected_pdu(const std::string &number, const std::string &url8, const std::string &title8) {
    std::string o = {'\x00', '\x51', '\x00', '\x0B', '\xA1'};
    for (int i = 0; i < 5; ++i) o += static_cast<char>((number[2 * i + 1] & 0x0F) << 4 | (number[2 * i] & 0x0F));
    o += static_cast<char>(0xF0 | (number[10] & 0x0F));
    o += std::string("\x00\xF5\xA7", 3);
    o += static_cast<char>(36 + url8.size() + title8.size());
    o += std::string("\x0B\x05\x04\x0B\x84\x23\xF0\x00\x03\x03\x01\x01", 12);
    o += std::string("\x29\x06\x06\x03\xAE\x81\xEA\x8D\xCA", 9);
    o += std::string("\x02\x05\x6A\x00\x45\xC6\x08\x0C", 8);
    o += '\x03' + url8 + std::string("\x00\x01\x03", 3) + title8 + std::string("\x00\x01\x01", 3);
    return kivo_test::hexOf(o);
}

void check_builder(const std::string &number, const std::string &url8, const std::string &title8, std::size_t room) {
    fuzz::Guarded hex(room);
    pdu::HexWriter w(hex.data(), hex.size());
    bool ok = pdu::build_wap_push(w, number.c_str(), url8.data(), url8.size(), title8.data(), title8.size());
    FUZZ_CHECK(hex.guards_intact());
    if (room > 0) FUZZ_CHECK(hex.text_length() < room);
    if (!ok) return;
    FUZZ_CHECK(number.size() >= 11 && url8.size() + title8.size() <= pdu::kMaxPushTexts);
    FUZZ_CHECK(std::string(hex.data(), w.length()) == expected_pdu(number, url8, title8));
}

bool has(const std::string &hay, const char *needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    std::string number = in.field(0);
    std::string title = in.field(0);
    std::string url = in.field(0);
    std::size_t room = static_cast<std::size_t>(in.byte()) * 2;

    const std::string url8 = utf8(url), title8 = utf8(title);
    check_builder(number, url8, title8, room);
    check_builder(number, url8, title8, 512);

    fuzz::FakeModem::load(in.here(), in.left());
    fuzz::Guarded status(TELVANE_STATUS_SIZE);
    bool sent = telvane::send_wap_push(fuzz::FakeModem::handle(), number.c_str(), title.c_str(), url.c_str(),
                                       status.data());
    FUZZ_CHECK(status.guards_intact());
    FUZZ_CHECK(status.text_length() < TELVANE_STATUS_SIZE);
    const auto &writes = fuzz::FakeModem::writes();

    // The checks, in their order, each with its own text and nothing sent. A
    // push that cannot fit one message is refused (more than 104 octets of
    // URL and title, counted in ANSI bytes before conversion and in UTF-8 after).
    const char *refused = nullptr;
    if (title.empty())
        refused = telvane::texts::kEmptyTitle;
    else if (url.empty())
        refused = telvane::texts::kEmptyUrl;
    else if (number.size() != 11)
        refused = telvane::texts::kNumberNot11;
    else if (url.size() + title.size() > pdu::kMaxPushTexts || url8.size() + title8.size() > pdu::kMaxPushTexts)
        refused = telvane::texts::kPushTooLong;
    if (refused != nullptr) {
        FUZZ_CHECK(!sent && writes.empty());
        FUZZ_CHECK(std::strcmp(status.data(), refused) == 0);
        return 0;
    }

    // AT+CMGS=<TPDU octets>, then the PDU with its Ctrl-Z.
    const std::string hex = expected_pdu(number, url8, title8);
    FUZZ_CHECK(writes.size() == 2);
    FUZZ_CHECK(writes[0] == "AT+CMGS=" + std::to_string(hex.size() / 2 - 1) + "\r");
    FUZZ_CHECK(writes[1] == hex + '\x1A');

    const auto &reads = fuzz::FakeModem::reads();
    FUZZ_CHECK(!reads.empty() && reads.size() <= 8);
    const char *text = telvane::texts::kSendTimeout;
    bool expect = false;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        if (reads[i].bytes.empty()) continue;
        if (has(reads[i].bytes, "+CMGS:")) {
            expect = true;
            text = telvane::texts::kSent;
            FUZZ_CHECK(i + 1 == reads.size());
            break;
        }
        if (has(reads[i].bytes, "ERROR")) {
            text = telvane::texts::kCmsError;
            FUZZ_CHECK(i + 1 == reads.size());
            break;
        }
    }
    FUZZ_CHECK(sent == expect);
    FUZZ_CHECK(std::strcmp(status.data(), text) == 0);
    return 0;
}
