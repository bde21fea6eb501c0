// The SMS-DELIVER decoder. The first input byte picks the form of the rest:
// odd, the rest is taken as octets and handed to the decoder as hexadecimal
// text (so mutations reach every field), and the result is compared with a
// plain reference decoding; even, the rest is handed over as it is.
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "pdu/pdu.hpp"

namespace {

constexpr unsigned char kFill = 0xA5;

bool terminated(const char *field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// Semi-octets of n octets: low digit first; a final F is filler.
std::string semi_octets(const std::uint8_t *p, std::size_t n, bool drop_filler) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] & 15];
        out += digits[p[i] >> 4];
    }
    if (drop_filler && !out.empty() && out.back() == 'F') out.pop_back();
    return out;
}

struct Expected {
    bool decodes = false;
    std::string smsc, peer, timestamp, text;
    std::uint8_t pid = 0, dcs = 0;
};

// Straight reading of the field table, on octets.
Expected reference(const std::uint8_t *o, std::size_t n) {
    Expected e;
    std::size_t k = 0;
    auto need = [&](std::size_t m) { return k + m <= n; };
    if (!need(1)) return e;
    std::size_t smsc_len = o[k++];
    if (smsc_len > 0) {
        if (!need(smsc_len)) return e;
        e.smsc = semi_octets(o + k + 1, smsc_len - 1, true).substr(0, 15);
        k += smsc_len;
    }
    if (!need(3)) return e;
    ++k;  // first octet
    std::size_t oa_octets = (o[k] + 1u) / 2u;
    k += 2;  // length, type
    if (!need(oa_octets)) return e;
    e.peer = semi_octets(o + k, oa_octets, true);
    if (e.peer.compare(0, 2, "86") == 0) e.peer.erase(0, 2);
    e.peer = e.peer.substr(0, 29);
    k += oa_octets;
    if (!need(10)) return e;
    e.pid = o[k++];
    e.dcs = o[k++];
    e.timestamp = semi_octets(o + k, 7, false);
    k += 7;
    std::size_t udl = o[k++];
    if (e.dcs == 0x00) {
        std::size_t octets = (7 * udl + 7) / 8;
        if (!need(octets)) return e;
        for (std::size_t i = 0; i < udl && i < 160; ++i) {
            std::size_t bit = 7 * i;
            unsigned v = o[k + bit / 8] >> (bit % 8);
            if (bit % 8 > 1 && bit / 8 + 1 < octets) v |= static_cast<unsigned>(o[k + bit / 8 + 1]) << (8 - bit % 8);
            e.text += static_cast<char>(v & 0x7F);
        }
    } else if (e.dcs == 0x08) {
        if (!need(udl)) return e;
        e.text.clear();  // the code-page conversion is checked by its own tests
    } else {
        if (!need(udl)) return e;
        e.text.assign(reinterpret_cast<const char *>(o + k), udl < 160 ? udl : 160);
    }
    e.decodes = true;
    return e;
}

void check(const std::string &hex, const Expected *expected) {
    fuzz::Guarded buf(sizeof(MessageRecord), kFill);
    auto *rec = reinterpret_cast<MessageRecord *>(buf.data());
    bool ok = telvane::pdu::decode_deliver(hex.data(), hex.size(), *rec);
    FUZZ_CHECK(buf.guards_intact());
    if (!ok) {
        // Not decoded: the record is untouched.
        for (std::size_t i = 0; i < buf.size(); ++i) FUZZ_CHECK(static_cast<unsigned char>(buf.data()[i]) == kFill);
        if (expected != nullptr) FUZZ_CHECK(!expected->decodes);
        return;
    }
    FUZZ_CHECK(static_cast<unsigned char>(rec->storageIndex) == kFill);
    FUZZ_CHECK(terminated(rec->smscNumber, sizeof rec->smscNumber));
    FUZZ_CHECK(terminated(rec->peerNumber, sizeof rec->peerNumber));
    FUZZ_CHECK(terminated(rec->timestamp, sizeof rec->timestamp));
    FUZZ_CHECK(terminated(rec->text, sizeof rec->text));
    if (expected == nullptr) return;
    FUZZ_CHECK(expected->decodes);
    FUZZ_CHECK(expected->smsc == rec->smscNumber);
    FUZZ_CHECK(expected->peer == rec->peerNumber);
    FUZZ_CHECK(expected->timestamp == rec->timestamp);
    FUZZ_CHECK(expected->pid == rec->protocolId);
    FUZZ_CHECK(expected->dcs == rec->codingScheme);
    if (rec->codingScheme != 0x08) {
        // Bytes up to the terminator after the last one (the text may hold zeros).
        FUZZ_CHECK(std::memcmp(rec->text, expected->text.data(), expected->text.size()) == 0);
        FUZZ_CHECK(rec->text[expected->text.size()] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        Expected e = reference(data + 1, size - 1);
        check(fuzz::hex_text(data + 1, size - 1), &e);
    } else {
        check(std::string(reinterpret_cast<const char *>(data + 1), size - 1), nullptr);
    }
    return 0;
}
