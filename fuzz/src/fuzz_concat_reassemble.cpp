// Long messages put together again: a modem's storage that the fuzzer's
// bytes fill with parts of concatenated sets (any order, several senders,
// 8- and 16-bit references, duplicates, colliding sets, bad headers), status
// reports and undecodable entries, listed call after call with a moving
// clock, small rooms, refused deletions and broken listings. Checked against
// a plain reading of the rules:
//  - no more messages than the room; a message's parts are the entries its
//    indexes named, of its sender, reference and count, in order, each number
//    once; its text is theirs joined; incomplete exactly when parts are missing;
//  - no storage entry is handed over twice;
//  - only entries handed over (or copies of parts handed over) are deleted,
//    never a status report;
//  - at the end, with room and time, every message entry stored was handed
//    over (or was a copy of a part handed over), and storage holds only the
//    status reports.
//
// Input: the time-out byte, then operations of two bytes each.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../telvane/tests/deliver_builder.hpp"
#include "fuzz_support.hpp"
#include "pdu/concat_reassemble.hpp"

namespace {

using telvane::pdu::Reassembler;
using telvane::test::Deliver;

constexpr std::size_t kStorage = 40;  // entries the modem holds
const char *const kReport = "0006D60B911326880736F4111011719551401110117195714000";

enum class Kind { part, single, bad_header, report, garbage };

struct Entry {
    int id;
    Kind kind;
    std::string hex;
    std::string sender;  // as handed over
    int ref = 0, count = 0, seq = 0;
    bool ref16 = false;
    char variant = 'a';
    bool handed = false;
    bool handed_by_content = false;  // held from an earlier listing: one of its copies, picked by the model
    bool removed_outside = false;
    std::string token() const { return std::to_string(seq) + variant + "."; }
    // A copy: the same part of the same set, or the very same PDU (an entry
    // stored again where its twin was removed cannot be told apart).
    bool same_part(const Entry &o) const {
        return (kind == Kind::part && o.kind == Kind::part && sender == o.sender && ref == o.ref &&
                ref16 == o.ref16 && count == o.count && seq == o.seq && variant == o.variant) ||
               hex == o.hex;
    }
};

struct Model {
    std::vector<Entry> entries;
    std::map<int, int> storage;  // index -> entry id
    std::set<int> deleted_ids;

    int store(Entry e) {
        if (storage.size() >= kStorage) return -1;
        int index = 1;
        while (storage.count(index)) ++index;
        e.id = static_cast<int>(entries.size());
        entries.push_back(e);
        storage[index] = e.id;
        return index;
    }
};

class ModelDeleter : public Reassembler::Deleter {
public:
    ModelDeleter(Model &m, std::uint8_t refuse) : m_(m), refuse_(refuse) {}
    bool remove(int index) override {
        const bool refused = (refuse_ >> (asked_++ % 8) & 1) != 0;
        auto it = m_.storage.find(index);
        FUZZ_CHECK(it != m_.storage.end());  // only listed entries are deleted
        removed_.push_back(it->second);
        if (refused) return false;
        m_.storage.erase(it);
        return true;
    }
    std::vector<int> removed_;

private:
    Model &m_;
    std::uint8_t refuse_;
    unsigned asked_ = 0;
};

std::string sender_text(int s) { return s == 0 ? "+111" : s == 1 ? "+222" : "Ann"; }

Entry make_entry(std::uint8_t a, std::uint8_t b) {
    Entry e{};
    const int who = a % 3;
    Deliver d;
    if (who == 2) {
        d.sender = "Ann";
        d.type = 0xD0;
    } else {
        d.sender = who == 0 ? "111" : "222";
    }
    e.sender = sender_text(who);
    e.ref = (a >> 2) % 3;
    e.ref16 = (a & 0x20) != 0;
    e.count = 2 + b % 3;  // 2..4
    e.seq = 1 + (b >> 2) % e.count;
    e.variant = static_cast<char>('a' + (b >> 4) % 2);
    e.kind = Kind::part;
    if ((a & 0xC0) == 0xC0) {
        // Headers the rules hand over alone: count 1, number 0, number past count.
        const int pick = b % 3;
        e.count = pick == 0 ? 1 : 3;
        e.seq = pick == 0 ? 1 : pick == 1 ? 0 : 4;
        e.kind = Kind::bad_header;
    } else if ((a & 0xC0) == 0x80 && (b & 0x40)) {
        e.kind = Kind::single;
    }
    if (e.kind != Kind::single)
        d.udh = e.ref16 ? telvane::test::concat16(e.ref, e.count, e.seq) : telvane::test::concat8(e.ref, e.count, e.seq);
    d.units = telvane::test::ascii_septets(e.token());
    // Copies of one part may differ in their time stamps.
    d.scts = std::string("2401051234") + static_cast<char>('0' + b % 6) + "000";
    e.hex = telvane::test::build_deliver(d);
    return e;
}

struct Checker {
    Model &m;
    // Checks the messages of one call against the storage as it was listed.
    void check(const TelvaneLongMsg *out, std::size_t n, const std::map<int, int> &listed) {
        for (std::size_t i = 0; i < n; ++i) {
            const TelvaneLongMsg &msg = out[i];
            FUZZ_CHECK(msg.length >= 0 && static_cast<std::size_t>(msg.length) < sizeof msg.text);
            FUZZ_CHECK(msg.text[msg.length] == '\0' && std::strlen(msg.text) == static_cast<std::size_t>(msg.length));
            const std::string text = msg.text;
            if (msg.kind == TELVANE_RECV_UNDECODABLE) {
                auto it = listed.find(msg.storageIndex[0]);
                FUZZ_CHECK(it != listed.end());
                Entry &e = m.entries[it->second];
                FUZZ_CHECK(e.kind == Kind::garbage && text == e.hex);
                hand(e);
                continue;
            }
            if (msg.parts == 1) {  // alone: not concatenated or an unusable header
                auto it = listed.find(msg.storageIndex[0]);
                FUZZ_CHECK(it != listed.end());
                Entry &e = m.entries[it->second];
                FUZZ_CHECK(e.kind == Kind::single || e.kind == Kind::bad_header);
                FUZZ_CHECK(msg.kind == TELVANE_RECV_COMPLETE && text == e.token());
                FUZZ_CHECK(((msg.flags & TELVANE_RECV_BAD_HEADER) != 0) == (e.kind == Kind::bad_header));
                hand(e);
                continue;
            }
            FUZZ_CHECK(msg.parts >= 2 && msg.parts <= 4);
            FUZZ_CHECK((msg.kind == TELVANE_RECV_INCOMPLETE) == (msg.missing != 0));
            FUZZ_CHECK(msg.missing < (1u << msg.parts));
            if (msg.flags & TELVANE_RECV_TIMED_OUT) FUZZ_CHECK(msg.missing != 0);
            // The text: one token per part held, numbers rising.
            std::size_t pos = 0;
            int received = 0;
            for (int seq = 1; seq <= msg.parts; ++seq) {
                const bool missing = (msg.missing >> (seq - 1) & 1) != 0;
                if (missing) {
                    FUZZ_CHECK(msg.storageIndex[seq - 1] == -1);
                    continue;
                }
                ++received;
                FUZZ_CHECK(pos + 3 <= text.size() && text[pos] == '0' + seq && text[pos + 2] == '.');
                const char variant = text[pos + 1];
                pos += 3;
                Entry *e = nullptr;
                if (msg.storageIndex[seq - 1] >= 0) {
                    auto it = listed.find(msg.storageIndex[seq - 1]);
                    FUZZ_CHECK(it != listed.end());
                    e = &m.entries[it->second];
                    if (e->handed && e->handed_by_content) {
                        // An earlier hand-over of a part held from memory was
                        // put on this entry; it was another copy of the part.
                        pass_to_copy(*e);
                    }
                } else {
                    // Not shown by this listing (removed outside, or the listing
                    // broke off before it): read from memory. Copies are alike:
                    // the model takes the one stored first and passes the
                    // hand-over on if that one turns up later by its index.
                    for (Entry &c : m.entries)
                        if (e == nullptr && c.kind == Kind::part && !c.handed && c.seq == seq &&
                            c.variant == variant && c.sender == msg.sender && c.count == msg.parts &&
                            c.ref == msg.reference && c.ref16 == ((msg.flags & TELVANE_RECV_REF16) != 0))
                            e = &c;
                    FUZZ_CHECK(e != nullptr);
                    e->handed_by_content = true;
                }
                FUZZ_CHECK(e->kind == Kind::part && e->seq == seq && e->variant == variant);
                FUZZ_CHECK(e->sender == msg.sender && e->count == msg.parts && e->ref == msg.reference);
                FUZZ_CHECK(e->ref16 == ((msg.flags & TELVANE_RECV_REF16) != 0));
                hand(*e);
            }
            FUZZ_CHECK(pos == text.size() && received == msg.received);
        }
    }
    void pass_to_copy(Entry &e) {
        Entry *twin = nullptr;
        for (Entry &c : m.entries)
            if (twin == nullptr && &c != &e && !c.handed && c.kind == Kind::part && c.same_part(e)) twin = &c;
        FUZZ_CHECK(twin != nullptr);
        twin->handed = twin->handed_by_content = true;
        e.handed = e.handed_by_content = false;
    }
    void hand(Entry &e) {
        FUZZ_CHECK(!e.handed);  // never twice
        e.handed = true;
    }
    // A deleted entry was handed over, or copies a part that was.
    void check_deleted(const std::vector<int> &ids) {
        for (int id : ids) {
            const Entry &e = m.entries[id];
            FUZZ_CHECK(e.kind != Kind::report);
            if (e.handed) continue;
            bool copy = false;
            for (const Entry &o : m.entries) copy = copy || (o.handed && o.same_part(e));
            FUZZ_CHECK(copy);
        }
    }
};

void call(Model &m, Reassembler &r, std::uint64_t now, std::size_t room, std::uint8_t refuse, int broken_at) {
    const std::map<int, int> listed = m.storage;
    std::vector<TelvaneLongMsg> out(room);
    r.begin(out.data(), room, now);
    int k = 0;
    for (const auto &[index, id] : listed) {
        if (broken_at >= 0 && k++ >= broken_at) break;
        const std::string &hex = m.entries[id].hex;
        r.listed(index, hex.data(), hex.size());
    }
    ModelDeleter del(m, refuse);
    const std::size_t n = r.finish(broken_at < 0, del);
    FUZZ_CHECK(n <= room);
    Checker c{m};
    c.check(out.data(), n, listed);
    c.check_deleted(del.removed_);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    auto r = std::make_unique<Reassembler>();
    const std::uint64_t timeout = 100u * (1u + in.byte() % 8);
    r->set_timeout(timeout);
    Model m;
    std::uint64_t now = 0;
    int ops = 0;
    while (in.left() >= 2 && ops++ < 200) {
        const std::uint8_t op = in.byte(), arg = in.byte();
        switch (op % 8) {
        case 0: case 1: case 2: case 3:
            m.store(make_entry(static_cast<std::uint8_t>(op >> 3 | (arg & 0xE0)), arg));
            break;
        case 4: {
            Entry e{};
            e.kind = (arg & 1) ? Kind::report : Kind::garbage;
            e.hex = e.kind == Kind::report ? kReport : "0004" + std::string(1 + arg % 7, 'Z');
            m.store(e);
            break;
        }
        case 5: now += 20u * arg; break;
        case 6: {
            const int broken = (op & 0x80) ? static_cast<int>(arg % 8) : -1;
            call(m, *r, now, 1 + arg % 4, static_cast<std::uint8_t>((op & 0x40) ? arg : 0), broken);
            break;
        }
        case 7: {
            // Removed outside (another program): no longer expected anywhere.
            if (m.storage.empty()) break;
            auto it = m.storage.begin();
            std::advance(it, arg % m.storage.size());
            m.entries[it->second].removed_outside = true;
            m.storage.erase(it);
            break;
        }
        }
    }
    // Room and time: everything goes.
    for (int round = 0; round < 12; ++round) {
        now += timeout + 1;
        call(m, *r, now, 16, 0, -1);
        bool only_reports = true;
        for (const auto &[index, id] : m.storage) only_reports = only_reports && m.entries[id].kind == Kind::report;
        if (only_reports && r->held_parts() == 0) break;
    }
    FUZZ_CHECK(r->held_parts() == 0 && r->open_sets() == 0);
    for (const auto &[index, id] : m.storage) FUZZ_CHECK(m.entries[id].kind == Kind::report);
    for (const Entry &e : m.entries) {
        if (e.kind == Kind::report || e.handed || e.removed_outside) continue;
        bool copy = false;
        for (const Entry &o : m.entries) copy = copy || (o.handed && o.same_part(e));
        FUZZ_CHECK(copy);
    }
    return 0;
}
