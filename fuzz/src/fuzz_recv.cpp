// iRecvMsg: the listing parser and the whole reception dialogue, fed with a
// modem's reply stream. Built twice: text format (FUZZ_TEXT_MODE 1) and PDU
// format (FUZZ_TEXT_MODE 0).
#include <cstring>
#include <string>

#include "fake_modem.hpp"
#include "fuzz_support.hpp"
#include "io.hpp"
#include "recv.hpp"

#ifndef FUZZ_TEXT_MODE
#error FUZZ_TEXT_MODE must be 0 or 1
#endif

namespace {

constexpr int kTextMode = FUZZ_TEXT_MODE;
constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kRecords = TELVANE_MAX_RECORDS;

bool terminated(const char *field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

bool all_bytes(const void *p, std::size_t n, unsigned char v) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != v) return false;
    return true;
}

bool hex_digits(const char *s) {
    for (; *s != '\0'; ++s)
        if (!((*s >= '0' && *s <= '9') || (*s >= 'A' && *s <= 'F') || (*s >= 'a' && *s <= 'f'))) return false;
    return true;
}

bool has(const std::string &hay, const std::string &needle) { return hay.find(needle) != std::string::npos; }

// A reported record: its fields are terminated and come from the listing.
void check_record(const MessageRecord &r, const std::string &listing, const char *index) {
    FUZZ_CHECK(index[0] != '\0' && std::strlen(index) <= telvane::kMaxIndexDigits);
    for (const char *d = index; *d != '\0'; ++d) FUZZ_CHECK(*d >= '0' && *d <= '9');
    FUZZ_CHECK(r.storageIndex == index[0]);
    FUZZ_CHECK(has(listing, std::string("+CMGL: ") + index + ","));
    FUZZ_CHECK(terminated(r.peerNumber, sizeof r.peerNumber));
    FUZZ_CHECK(terminated(r.timestamp, sizeof r.timestamp));
    FUZZ_CHECK(terminated(r.text, sizeof r.text));
    if (kTextMode == 1) {
        // Copied from the entry: the number and the body are in the listing.
        FUZZ_CHECK(has(listing, r.peerNumber));
        FUZZ_CHECK(has(listing, r.text));
    } else {
        // Decoded from hex: the digit fields hold hex characters only.
        FUZZ_CHECK(terminated(r.smscNumber, sizeof r.smscNumber));
        FUZZ_CHECK(hex_digits(r.smscNumber));
        FUZZ_CHECK(hex_digits(r.peerNumber));
        FUZZ_CHECK(hex_digits(r.timestamp));
        FUZZ_CHECK(std::strlen(r.timestamp) == 14);
    }
}

// Records after the last reported one are not written; the one right after
// may have its storage index set (the record is reused by the next entry).
void check_unreported(const MessageList &list, int count, bool text_cleared) {
    for (std::size_t j = static_cast<std::size_t>(count); j < kRecords; ++j) {
        MessageRecord r = list.records[j];
        if (text_cleared) {
            FUZZ_CHECK(all_bytes(r.text, sizeof r.text, 0));
            std::memset(r.text, kFill, sizeof r.text);
        }
        if (j == static_cast<std::size_t>(count)) r.storageIndex = static_cast<char>(kFill);
        FUZZ_CHECK(all_bytes(&r, sizeof r, kFill));
    }
}

void check_parser(const std::uint8_t *data, std::size_t size) {
    fuzz::Guarded list_buf(sizeof(MessageList), kFill);
    fuzz::Guarded index_buf(sizeof(telvane::ListedIndex) * kRecords, kFill);
    auto *list = reinterpret_cast<MessageList *>(list_buf.data());
    auto &indexes = *reinterpret_cast<telvane::ListedIndex(*)[kRecords]>(index_buf.data());
    const char *begin = reinterpret_cast<const char *>(data);
    std::string listing(begin, size);

    int count = telvane::parse_listing(begin, begin + size, kTextMode, list, indexes);
    FUZZ_CHECK(list_buf.guards_intact());
    FUZZ_CHECK(index_buf.guards_intact());
    FUZZ_CHECK(count >= 0 && count <= static_cast<int>(kRecords));
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(terminated(indexes[i].digits, sizeof indexes[i].digits));
        check_record(list->records[i], listing, indexes[i].digits);
    }
    for (std::size_t j = static_cast<std::size_t>(count); j < kRecords; ++j)
        FUZZ_CHECK(all_bytes(&indexes[j], sizeof indexes[j], kFill));
    check_unreported(*list, count, false);
}

void check_dialogue(const std::uint8_t *data, std::size_t size) {
    fuzz::FakeModem::load(data, size);
    fuzz::Guarded list_buf(sizeof(MessageList), kFill);
    auto *list = reinterpret_cast<MessageList *>(list_buf.data());

    int count = telvane::recv_msg(fuzz::FakeModem::handle(), list, kTextMode);
    FUZZ_CHECK(list_buf.guards_intact());
    FUZZ_CHECK(count >= 0 && count <= static_cast<int>(kRecords));
    FUZZ_CHECK(list->count == count);

    // What the modem sent up to the second empty read.
    std::string listing;
    int empty = 0;
    for (const fuzz::ReadLog &r : fuzz::FakeModem::reads()) {
        FUZZ_CHECK(r.capacity == 1024);
        if (r.bytes.empty()) ++empty;
        listing += r.bytes;
    }
    FUZZ_CHECK(empty == 2);

    // The listing command, then one delete per reported message, in order.
    const auto &writes = fuzz::FakeModem::writes();
    FUZZ_CHECK(writes.size() == 1 + static_cast<std::size_t>(count));
    FUZZ_CHECK(writes[0] == (kTextMode == 1 ? "AT+CMGL=\"REC UNREAD\"\r" : "AT+CMGL=0\r"));
    for (int i = 0; i < count; ++i) {
        const std::string &w = writes[1 + static_cast<std::size_t>(i)];
        FUZZ_CHECK(w.compare(0, 8, "AT+CMGD=") == 0);
        FUZZ_CHECK(w.size() > 11 && w.compare(w.size() - 3, 3, ",0\r") == 0);
        std::string index = w.substr(8, w.size() - 11);
        check_record(list->records[i], listing, index.c_str());
    }
    check_unreported(*list, count, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    check_parser(data, size);
    check_dialogue(data, size);
    return 0;
}
