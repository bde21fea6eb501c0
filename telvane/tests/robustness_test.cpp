// Damaged input for the decoders: random mutations of valid PDUs and listings.
// The outcome is either "not decoded" or records whose texts all end inside
// their fields; nothing is written out of bounds (checked in the ASan build).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "pdu/pdu.hpp"
#include "recv.hpp"

namespace telvane {
namespace {

// Feeds damaged PDUs and listings to pdu::decode_deliver and parse_listing and checks what they
// leave behind. mutate() spoils a copy of a valid input, and the copy goes to the decoder in a
// heap block of exactly its length, with no terminator. Each test owns a generator with a constant
// seed, so a failing input comes back on the next run. The two tests share only these seeds and
// the helpers.
const std::string kSeeds[] = {
    "0891683108100005F0040D91683119325476F80008805002015103230" "44F60597D",
    "0891683108100005F0040D91683119325476F80000805002015103230" "731D98C56B3DD00",
    "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
    "0891683108100005F0440D91683119325476F80004805002015103230" "6050003010201",
};

// Makes one to four random edits: replace a character, insert one, delete a few or cut off the
// tail. The string is taken by value, so the seed stays intact.
std::string mutate(std::string s, std::mt19937 &rng) {
    // The alphabet favours characters that mean something in a listing, plus a NUL and 0xFF. The
    // "sizeof - 1" below drops only the literal's own terminator and keeps the NUL inside it.
    static const char alphabet[] = "0123456789ABCDEF\r\n\",+:CMGL \0\xff";
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        // An edit may have emptied the string, and a remainder by zero is undefined, so the
        // position is then 0. Only the insertion can make such a string grow again.
        std::size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 4) {
        case 0:
            if (!s.empty()) s[at] = alphabet[rng() % (sizeof alphabet - 1)];
            break;
        case 1:
            s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
            break;
        case 2:
            // erase() stops at the end of the string: with 10 characters, position 8 and a count
            // of 5, it removes 2.
            if (!s.empty()) s.erase(at, 1 + rng() % 8);
            break;
        default:
            // Keeps the first "at" characters, as if the line had broken off; position 0 leaves
            // nothing.
            s.resize(at);
            break;
        }
    }
    return s;
}

// Looks no further than the field itself, where strlen would run on past a missing terminator.
bool terminated(const char *field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

TEST(Robustness, DamagedPdus) {
    std::mt19937 rng(20080520);
    int decoded = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string hex = mutate(kSeeds[i % 4], rng);
        // Exactly as long as the text: a read past it is caught by ASan.
        std::unique_ptr<char[]> exact(new char[hex.size()]);
        std::memcpy(exact.get(), hex.data(), hex.size());
        MessageRecord rec;
        // A non-zero fill has two uses: a field the decoder did not terminate cannot look
        // terminated by chance, and a refused PDU can be shown to have left the record alone.
        std::memset(&rec, 0x5A, sizeof rec);
        if (pdu::decode_deliver(exact.get(), hex.size(), rec)) {
            ++decoded;
            ASSERT_TRUE(terminated(rec.smscNumber, sizeof rec.smscNumber)) << hex;
            ASSERT_TRUE(terminated(rec.peerNumber, sizeof rec.peerNumber)) << hex;
            ASSERT_TRUE(terminated(rec.timestamp, sizeof rec.timestamp)) << hex;
            ASSERT_TRUE(terminated(rec.text, sizeof rec.text)) << hex;
        } else {
            const auto *b = reinterpret_cast<const unsigned char *>(&rec);
            // A refused PDU must not change a single byte of the record, so decoding may store its
            // results only once it has succeeded.
            for (std::size_t k = 0; k < sizeof rec; ++k) ASSERT_EQ(b[k], 0x5A) << hex;
        }
    }
    // Without this the test would also pass if the decoder refused everything.
    EXPECT_GT(decoded, 0);
}

TEST(Robustness, DamagedListings) {
    std::string text, pdus;
    for (int i = 1; i <= 8; ++i) {
        text += "\r\n+CMGL: " + std::to_string(i) + ",\"REC UNREAD\",\"+8613912345678\",,\"08/05/20,10:15:30+32\"\r\nbody " +
                std::to_string(i);
        pdus += "\r\n+CMGL: " + std::to_string(i) + ",0,,24\r\n" + kSeeds[i % 2];
    }
    text += "\r\n\r\nOK\r\n";
    pdus += "\r\n\r\nOK\r\n";
    std::mt19937 rng(4040805);
    static MessageList list;
    for (int i = 0; i < 5000; ++i) {
        // Even rounds parse the text listing in mode 1, odd ones the PDU listing in mode 0, 2500
        // of each.
        int mode = i % 2 == 0 ? 1 : 0;
        std::string listing = mutate(mode == 1 ? text : pdus, rng);
        std::unique_ptr<char[]> exact(new char[listing.size()]);
        std::memcpy(exact.get(), listing.data(), listing.size());
        ListedIndex indexes[TELVANE_MAX_RECORDS];
        int n = parse_listing(exact.get(), exact.get() + listing.size(), mode, &list, indexes);
        ASSERT_GE(n, 0);
        // The caller's two arrays have room for this many entries, however many headers the damage
        // seems to add.
        ASSERT_LE(n, TELVANE_MAX_RECORDS);
        for (int k = 0; k < n; ++k) {
            std::size_t len = std::strlen(indexes[k].digits);
            // Together these three checks demand an index of 1 to kMaxIndexDigits characters,
            // digits only, so a header that lost its index must not count as an entry.
            ASSERT_GE(len, 1u);
            ASSERT_LE(len, kMaxIndexDigits);
            ASSERT_EQ(std::strspn(indexes[k].digits, "0123456789"), len);
            ASSERT_TRUE(terminated(list.records[k].text, sizeof list.records[k].text));
            ASSERT_TRUE(terminated(list.records[k].peerNumber, sizeof list.records[k].peerNumber));
        }
    }
}

}  // namespace
}  // namespace telvane
