// Concatenated messages put together again from the entries of one port's
// storage, listing after listing: which parts are held, which sets are
// complete or timed out, what was handed over and which storage entries go.
// Pure: the listing is fed in, deletions go through a callback, the time is
// given; fixed-size tables, no allocation.
//
// Rules (telvane.h, iRecvLongMsg):
//  - a set is keyed by sender, reference (and its width) and part count;
//  - a message that is not concatenated, or whose header is unusable (count
//    0 or 1, number 0 or past count, count past kSetParts), goes at once;
//  - a set goes when every part is held, or incomplete when it is timeout_ms
//    old, when a part number comes again with other content (collision; the
//    new part begins the next set), or when the tables are full and it is the
//    oldest (eviction);
//  - the storage entries of what went are deleted after the listing; an entry
//    whose deletion failed is remembered (index and PDU fingerprint) and
//    deleted again, never handed over again;
//  - a duplicate of a held part is deleted with its set; a duplicate of a part
//    of a set that went less than timeout_ms ago is deleted at once;
//  - nothing goes that does not fit the caller's room: it stays for a later call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdu/concat_decode.hpp"
#include "telvane.h"

namespace telvane::pdu {

class Reassembler {
public:
    static constexpr std::size_t kSets = 16;         // open sets per port
    static constexpr std::size_t kParts = 64;        // parts (duplicates included) held per port
    static constexpr std::size_t kSetParts = TELVANE_RECV_MAX_PARTS;
    static constexpr std::size_t kRecent = 16;       // sets that went, kept for late duplicates
    static constexpr std::size_t kUndeleted = 64;    // entries handed over whose deletion failed
    static constexpr std::size_t kCallDeletes = 128; // deletions one call may ask for

    // Deletes a storage entry; false when the modem refused (or the line broke).
    struct Deleter {
        virtual bool remove(int index) = 0;
        virtual ~Deleter() = default;
    };

    void reset();
    void set_timeout(std::uint64_t ms) { timeout_ms_ = ms; }
    std::uint64_t timeout() const { return timeout_ms_; }

    // One call: begin, every listed entry in listing order, finish.
    void begin(TelvaneLongMsg *out, std::size_t capacity, std::uint64_t now_ms);
    void listed(int index, const char *hex, std::size_t len);
    // complete: the listing ended with OK, so entries it lacked are gone from
    // storage. Hands over what is due (room allowing), then deletes. Returns
    // the number of messages handed over in this call.
    std::size_t finish(bool complete, Deleter &deleter);

    // For tests: sets open and parts held.
    std::size_t open_sets() const;
    std::size_t held_parts() const;

private:
    struct Key {
        char sender[40];
        std::uint16_t ref;
        bool ref16;
        std::uint8_t count;
    };
    struct Part {
        bool used;
        bool listed;      // seen in this call's listing
        bool duplicate;   // a second copy: deleted with its set, not read
        std::uint8_t set; // index into sets_
        int index;        // storage index; -1 when gone from storage
        std::uint64_t pdu;
        ReceivedPart data;
    };
    struct Set {
        bool used;
        Key key;
        std::uint64_t first_seen;
        std::uint64_t order;  // age: lower is older
        std::int8_t part_of[kSetParts];  // slot in parts_ of each number; -1 none
    };
    struct Recent {
        bool used;
        Key key;
        std::uint64_t went;
        std::uint64_t content[kSetParts];  // 0: the part was missing
    };
    struct Undeleted {
        bool used;
        bool listed;
        int index;
        std::uint64_t pdu;
    };
    struct Delete {
        int index;
        std::uint64_t pdu;
        bool seen;  // this call's listing showed the entry
        int msg;    // the message that named it (index into the caller's array), -1 none
        int slot;   // its storageIndex slot there, -1 none (a copy)
    };

    static bool same_key(const Key &a, const Key &b);
    static Key key_of(const ReceivedPart &p);
    int find_set(const Key &k) const;
    int free_part() const;
    int free_set() const;
    bool room(std::size_t deletes) const;
    // Makes room by handing over the oldest open set incomplete; false when
    // no set could go (caller's room or deletion table full).
    bool evict_oldest();
    bool add_part(int set, const ReceivedPart &p, int index, std::uint64_t pdu, bool duplicate);
    int new_set(const Key &k);
    bool hand_over_single(const ReceivedPart &p, int index, std::uint64_t pdu, bool bad_header);
    bool hand_over_raw(int index, const char *hex, std::size_t len, std::uint64_t pdu);
    bool hand_over_set(int set, std::uint32_t flags);
    bool late_duplicate(const ReceivedPart &p) const;
    void remember(int index, std::uint64_t pdu);
    TelvaneLongMsg *next_out();

    std::uint64_t timeout_ms_ = TELVANE_RECV_DEFAULT_TIMEOUT_MS;
    std::uint64_t order_ = 0;
    Part parts_[kParts] = {};
    Set sets_[kSets] = {};
    Recent recent_[kRecent] = {};
    Undeleted undeleted_[kUndeleted] = {};

    // The current call.
    TelvaneLongMsg *out_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;
    std::uint64_t now_ = 0;
    Delete deletes_[kCallDeletes] = {};
    std::size_t delete_count_ = 0;
};

}  // namespace telvane::pdu
