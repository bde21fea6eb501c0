// SMS reception: list the unread messages, decode them, delete the reported.
#include "recv.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "io.hpp"
#include "pdu/pdu.hpp"
#include "responsive.hpp"

namespace telvane {
namespace {

// Bounded search that also works across NUL bytes in a reply.
const char *find(const char *begin, const char *end, const char *pattern) {
    std::size_t n = std::strlen(pattern);
    const char *hit = std::search(begin, end, pattern, pattern + n);
    return hit == end ? nullptr : hit;
}

void copy_field(char *field, std::size_t size, const char *begin, const char *end) {
    std::memset(field, 0, size);
    std::size_t n = static_cast<std::size_t>(end - begin);
    if (n > size - 1) n = size - 1;
    std::memcpy(field, begin, n);
}

// Keeps at most cap bytes of a GBK text, never half of a double-byte character.
std::size_t whole_chars(const char *text, std::size_t len, std::size_t cap) {
    if (len <= cap) return len;
    std::size_t i = 0;
    while (i < cap) {
        std::size_t step = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + step > cap) break;
        i += step;
    }
    return i;
}

// Text-format entry: +CMGL: <index>,"<stat>","<oa>",,"<scts>"\r\n<body>
bool parse_text_entry(const char *index, const char *entry_end, const char *end, MessageRecord &rec) {
    const char *oa = find(index, entry_end, "\",\"");
    if (oa == nullptr) return false;
    oa += 3;
    const char *oa_end = find(oa, entry_end, "\",,\"");
    const char *body = nullptr;
    char stamp[16] = {};
    if (oa_end != nullptr) {
        const char *ts = oa_end + 4;
        if (end - ts < 23) return false;
        std::size_t k = 0;
        for (int i = 0; i < 20; ++i) {
            char c = ts[i];
            if (c != '/' && c != ':' && c != ',' && c != '+' && k < sizeof stamp - 1) stamp[k++] = c;
        }
        body = ts + 23;
    } else {
        // No empty alpha field (a phone-book name instead): the number ends at
        // its quote, there is no time stamp, the body starts on the next line.
        oa_end = std::find(oa, entry_end, '"');
        const char *eol = find(oa, entry_end, "\r\n");
        if (oa_end == entry_end || eol == nullptr) return false;
        body = eol + 2;
    }
    // The body ends before the next entry or the final OK; a body with
    // neither may still be arriving and is not reported.
    const char *body_end = find(body, end, "\r\n+CMGL:");
    if (body_end == nullptr) body_end = find(body, end, "\r\n\r\nOK");
    if (body_end == nullptr) return false;

    copy_field(rec.peerNumber, sizeof rec.peerNumber, oa, oa_end);
    std::memset(rec.timestamp, 0, sizeof rec.timestamp);
    std::memcpy(rec.timestamp, stamp, sizeof stamp);
    std::size_t n = whole_chars(body, static_cast<std::size_t>(body_end - body), sizeof rec.text - 1);
    copy_field(rec.text, sizeof rec.text, body, body + n);
    return true;
}

// PDU-format entry: the PDU is the line that begins with 089168 (the service
// centre +86...).
bool parse_pdu_entry(const char *index, const char *entry_end, MessageRecord &rec) {
    const char *marker = find(index, entry_end, "\r\n089168");
    if (marker == nullptr) return false;
    const char *pdu = marker + 2;
    const char *line_end = std::find(pdu, entry_end, '\r');
    return pdu::decode_deliver(pdu, static_cast<std::size_t>(line_end - pdu), rec);
}

}  // namespace

int parse_listing(const char *begin, const char *end, int text_mode, MessageList *result,
                  ListedIndex (&indexes)[TELVANE_MAX_RECORDS]) {
    int count = 0;
    const char *cursor = find(begin, end, "+CMGL:");
    while (cursor != nullptr && count < TELVANE_MAX_RECORDS) {
        const char *entry = find(cursor, end, "+CMGL: ");
        if (entry == nullptr) break;
        const char *index = entry + 7;
        const char *next = find(index, end, "+CMGL:");
        const char *entry_end = next == nullptr ? end : next;
        cursor = next;

        // The index goes back to the modem in a delete command: digits only.
        const char *comma = std::find(index, entry_end, ',');
        std::size_t digits = static_cast<std::size_t>(comma - index);
        if (comma == entry_end || digits == 0 || digits > kMaxIndexDigits ||
            !std::all_of(index, comma, [](char c) { return c >= '0' && c <= '9'; }))
            continue;

        MessageRecord &rec = result->records[count];
        rec.storageIndex = index[0];
        bool ok = text_mode == 1 ? parse_text_entry(index, entry_end, end, rec) : parse_pdu_entry(index, entry_end, rec);
        if (!ok) continue;
        std::memset(indexes[count].digits, 0, sizeof indexes[count].digits);
        std::memcpy(indexes[count].digits, index, digits);
        ++count;
    }
    return count;
}

int recv_msg(Handle port, MessageList *result, int text_mode) {
    if (at::Session *s = at::find(port)) return responsive::recv_msg(*s, result, text_mode);
    if (result == nullptr) return 0;
    result->count = 0;
    for (MessageRecord &rec : result->records) std::memset(rec.text, 0, sizeof rec.text);

    write_text(port, text_mode == 1 ? "AT+CMGL=\"REC UNREAD\"\r" : "AT+CMGL=0\r");

    // Collect until the second empty read. A listing longer than the
    // collection keeps its beginning: the entries cut off are neither reported
    // nor deleted, so the next call lists them again.
    static constexpr std::size_t kCollection = 10240;
    char listing[kCollection];
    std::size_t len = 0;
    char reply[5120];
    int empty = 0;
    while (empty < 2) {
        serial::sleep_ms(1000);
        std::size_t got = read_text(port, reply, 1024);
        if (got == 0) {
            ++empty;
            continue;
        }
        std::size_t take = std::min(got, kCollection - len);
        std::memcpy(listing + len, reply, take);
        len += take;
    }
    if (len == 0) return 0;

    ListedIndex indexes[TELVANE_MAX_RECORDS];
    int count = parse_listing(listing, listing + len, text_mode, result, indexes);
    result->count = count;

    for (int i = 0; i < count; ++i) {
        char cmd[32];
        std::snprintf(cmd, sizeof cmd, "AT+CMGD=%.5s,0\r", indexes[i].digits);
        write_text(port, cmd);
        serial::sleep_ms(200);
    }
    return count;
}

}  // namespace telvane
