/*
 * Joins the parts of long SMS messages found in storage listings into whole messages, written to
 * an array the caller lends for one call. A call runs begin, then listed for the storage entries,
 * then finish; open sets and their parts stay in fixed tables between calls, so a message may
 * gather over several listings. Deletions are only noted while messages are handed over, and
 * carried out in finish. A stored entry is known by its index together with its PDU fingerprint,
 * which lets a later listing recognise what is held, handed over or still to be deleted.
 */
#include "pdu/concat_reassemble.hpp"

#include <cstring>

namespace telvane::pdu {
namespace {

void clear_msg(TelvaneLongMsg &m) {
    std::memset(&m, 0, sizeof m);
    m.reference = -1;
    for (std::int16_t &i : m.storageIndex) i = -1;
}

// The message field is 16 bits wide, so index 40000 is reported as -1; the deletion entry keeps
// the full int.
std::int16_t index_field(int index) { return index >= 0 && index <= 32767 ? static_cast<std::int16_t>(index) : -1; }

std::int32_t encoding_of(Alphabet a) {
    switch (a) {
    case Alphabet::gsm7: return TELVANE_ENCODING_GSM7;
    case Alphabet::ucs2: return TELVANE_ENCODING_UCS2;
    default: return TELVANE_ENCODING_8BIT;
    }
}

// Cuts src to fit and always terminates. size must be at least 1, as size - 1 would wrap at 0.
void copy_text(char *field, std::size_t size, const char *src) {
    std::size_t n = strnlen(src, size - 1);
    std::memcpy(field, src, n);
    field[n] = '\0';
}

}  // namespace

void Reassembler::reset() {
    // Field by field: the whole object is too large for a temporary on the stack.
    order_ = 0;
    // Clearing used is enough: a slot's other fields are set again when it is next taken.
    for (Part &p : parts_) p.used = false;
    for (Set &s : sets_) s.used = false;
    for (Recent &r : recent_) r.used = false;
    for (Undeleted &u : undeleted_) u.used = false;
    out_ = nullptr;
    capacity_ = count_ = delete_count_ = 0;
}

std::size_t Reassembler::open_sets() const {
    std::size_t n = 0;
    for (const Set &s : sets_) n += s.used ? 1 : 0;
    return n;
}

std::size_t Reassembler::held_parts() const {
    std::size_t n = 0;
    for (const Part &p : parts_) n += p.used ? 1 : 0;
    return n;
}

// The part count and the reference width belong to the key: reference 7 of 2 parts and reference 7
// of 3 parts from one sender are two sets, as are an 8-bit 7 and a 16-bit 7.
bool Reassembler::same_key(const Key &a, const Key &b) {
    return a.ref == b.ref && a.ref16 == b.ref16 && a.count == b.count && std::strcmp(a.sender, b.sender) == 0;
}

Reassembler::Key Reassembler::key_of(const ReceivedPart &p) {
    Key k{};
    copy_text(k.sender, sizeof k.sender, p.sender);
    k.ref = p.ref;
    k.ref16 = p.ref16;
    k.count = p.count;
    return k;
}

int Reassembler::find_set(const Key &k) const {
    for (std::size_t i = 0; i < kSets; ++i)
        if (sets_[i].used && same_key(sets_[i].key, k)) return static_cast<int>(i);
    return -1;
}

int Reassembler::free_part() const {
    for (std::size_t i = 0; i < kParts; ++i)
        if (!parts_[i].used) return static_cast<int>(i);
    return -1;
}

int Reassembler::free_set() const {
    for (std::size_t i = 0; i < kSets; ++i)
        if (!sets_[i].used) return static_cast<int>(i);
    return -1;
}

// Must be asked before next_out() or a write to deletes_, which check nothing themselves. With two
// deletion entries left, a set with three stored parts is refused even if a message slot is free.
bool Reassembler::room(std::size_t deletes) const {
    return count_ < capacity_ && delete_count_ + deletes <= kCallDeletes;
}

TelvaneLongMsg *Reassembler::next_out() {
    TelvaneLongMsg &m = out_[count_++];
    clear_msg(m);
    return &m;
}

// Sets and parts from earlier calls stay; only their listed marks are cleared, for this listing to
// set again. With a null out, listed() and finish() do nothing.
void Reassembler::begin(TelvaneLongMsg *out, std::size_t capacity, std::uint64_t now_ms) {
    out_ = out;
    capacity_ = out == nullptr ? 0 : capacity;
    count_ = 0;
    now_ = now_ms;
    delete_count_ = 0;
    for (Part &p : parts_) p.listed = false;
    for (Undeleted &u : undeleted_) u.listed = false;
}

// Passes the hex text itself on as the message text. When there is no room nothing is noted for
// deletion, so the entry stays in storage for a later listing.
bool Reassembler::hand_over_raw(int index, const char *hex, std::size_t len, std::uint64_t pdu) {
    if (!room(1)) return false;
    TelvaneLongMsg &m = *next_out();
    m.kind = TELVANE_RECV_UNDECODABLE;
    m.encoding = TELVANE_ENCODING_8BIT;
    m.parts = 1;
    m.storageIndex[0] = index_field(index);
    std::size_t n = 0;
    for (std::size_t i = 0; i < len && n + 1 < sizeof m.text; ++i) {
        const char c = hex[i];
        m.text[n++] = c >= 0x20 && c < 0x7F ? c : '?';  // kept printable ASCII, so it stays UTF-8
    }
    m.text[n] = '\0';
    m.length = static_cast<std::int32_t>(n);
    if (n < len) m.flags |= TELVANE_RECV_CUT;
    deletes_[delete_count_++] = {index, pdu, true, -1, -1};
    return true;
}

bool Reassembler::hand_over_single(const ReceivedPart &p, int index, std::uint64_t pdu, bool bad_header) {
    if (!room(1)) return false;
    TelvaneLongMsg &m = *next_out();
    m.kind = TELVANE_RECV_COMPLETE;
    m.encoding = encoding_of(p.alphabet);
    m.flags = bad_header ? TELVANE_RECV_BAD_HEADER : 0u;
    if (p.concat && p.ref16) m.flags |= TELVANE_RECV_REF16;
    m.parts = 1;
    m.received = 1;
    m.reference = p.concat ? p.ref : -1;
    m.protocolId = p.pid;
    m.codingScheme = p.dcs;
    m.storageIndex[0] = index_field(index);
    copy_text(m.sender, sizeof m.sender, p.sender);
    copy_text(m.timestamp, sizeof m.timestamp, p.timestamp);
    Utf8Joiner j(m.text, sizeof m.text);
    j.append(p.alphabet, p.units, p.n);
    m.length = static_cast<std::int32_t>(j.finish());
    if (j.cut()) m.flags |= TELVANE_RECV_CUT;
    // The entry was listed just now, so its index is certain and no message slot needs correcting
    // in finish(): hence -1, -1.
    deletes_[delete_count_++] = {index, pdu, true, -1, -1};
    return true;
}

// Either hands over the whole set or, without room, changes nothing and leaves it open. Deletions
// are counted first, duplicates included: three stored parts and one duplicate need four entries.
// Parts with index -1 have nothing left to delete.
bool Reassembler::hand_over_set(int si, std::uint32_t flags) {
    Set &s = sets_[si];
    std::size_t deletes = 0;
    for (const Part &p : parts_)
        if (p.used && p.set == si && p.index >= 0) ++deletes;
    if (!room(deletes)) return false;
    TelvaneLongMsg &m = *next_out();
    const std::size_t count = s.key.count;
    const Part *first = nullptr;
    Alphabet alphabet = Alphabet::gsm7;
    for (std::size_t n = 0; n < count; ++n) {
        if (s.part_of[n] < 0) {
            // Bit n stands for part n + 1: with part 2 of 3 absent, n is 1, missing becomes 2,
            // received ends at 2 and the message is incomplete.
            m.missing |= 1u << n;
            continue;
        }
        const Part &p = parts_[s.part_of[n]];
        ++m.received;
        m.storageIndex[n] = index_field(p.index);
        if (first == nullptr) {
            first = &p;
            alphabet = p.data.alphabet;
        } else if (p.data.alphabet != alphabet) {
            // The message still names the alphabet of its lowest-numbered held part; the joiner
            // reads each part in its own.
            flags |= TELVANE_RECV_MIXED;
        }
    }
    m.kind = m.missing == 0 ? TELVANE_RECV_COMPLETE : TELVANE_RECV_INCOMPLETE;
    if (s.key.ref16) flags |= TELVANE_RECV_REF16;
    m.flags = flags;
    m.parts = static_cast<std::int32_t>(count);
    m.reference = s.key.ref;
    copy_text(m.sender, sizeof m.sender, s.key.sender);
    if (first != nullptr) {
        m.encoding = encoding_of(first->data.alphabet);
        m.protocolId = first->data.pid;
        m.codingScheme = first->data.dcs;
        copy_text(m.timestamp, sizeof m.timestamp, first->data.timestamp);
    }
    // The units of all parts joined, then read: an escape or a surrogate
    // pair cut between two parts stays one character.
    Utf8Joiner j(m.text, sizeof m.text);
    // Of parts 1 and 3 without 2, gap() runs before part 3, so an escape ending part 1 cannot
    // change part 3's first character. A gap at the end needs no call, as finish() flushes too.
    bool gap = false;
    for (std::size_t n = 0; n < count; ++n) {
        if (s.part_of[n] < 0) {
            gap = true;
            continue;
        }
        if (gap) j.gap();
        gap = false;
        const ReceivedPart &d = parts_[s.part_of[n]].data;
        j.append(d.alphabet, d.units, d.n);
    }
    m.length = static_cast<std::int32_t>(j.finish());
    if (j.cut()) m.flags |= TELVANE_RECV_CUT;

    // Remembered a while, so that a late copy of a part is not a new set.
    Recent *slot = &recent_[0];
    // Takes the first free or expired slot; if there is none, the one that went longest ago is
    // overwritten.
    for (Recent &r : recent_) {
        if (!r.used || now_ - r.went >= timeout_ms_) {
            slot = &r;
            break;
        }
        if (r.went < slot->went) slot = &r;
    }
    *slot = Recent{};
    slot->used = true;
    slot->key = s.key;
    slot->went = now_;
    for (Part &p : parts_) {
        if (!p.used || p.set != si) continue;
        // 0 is kept for a part the set never had, so a real fingerprint of 0 is stored as 1.
        // late_duplicate() maps it the same way.
        if (!p.duplicate) slot->content[p.data.seq - 1] = p.data.content == 0 ? 1 : p.data.content;
        if (p.index >= 0)
            deletes_[delete_count_++] = {p.index, p.pdu, p.listed, static_cast<int>(count_ - 1),
                                         p.duplicate ? -1 : p.data.seq - 1};
        p.used = false;
    }
    s.used = false;
    return true;
}

bool Reassembler::evict_oldest() {
    int oldest = -1;
    // Compares the opening order, not first_seen: sets opened in one call share the same time.
    for (std::size_t i = 0; i < kSets; ++i)
        if (sets_[i].used && (oldest < 0 || sets_[i].order < sets_[oldest].order)) oldest = static_cast<int>(i);
    return oldest >= 0 && hand_over_set(oldest, TELVANE_RECV_EVICTED);
}

int Reassembler::new_set(const Key &k) {
    int si = free_set();
    if (si < 0 && evict_oldest()) si = free_set();
    if (si < 0) return -1;
    Set &s = sets_[si];
    s.used = true;
    s.key = k;
    s.first_seen = now_;
    s.order = ++order_;
    for (std::int8_t &p : s.part_of) p = -1;
    return si;
}

// A duplicate takes a part slot but not a place in part_of: its text is left out, yet its storage
// entry is deleted with the set. Slot numbers are kept in 8 signed bits and set numbers in 8
// unsigned, which limits kParts to 128 and kSets to 256.
bool Reassembler::add_part(int si, const ReceivedPart &d, int index, std::uint64_t pdu, bool duplicate) {
    const int pi = free_part();
    if (pi < 0) return false;
    Part &p = parts_[pi];
    p.used = true;
    p.listed = true;
    p.duplicate = duplicate;
    p.set = static_cast<std::uint8_t>(si);
    p.index = index;
    p.pdu = pdu;
    p.data = d;
    if (!duplicate) sets_[si].part_of[d.seq - 1] = static_cast<std::int8_t>(pi);
    return true;
}

// A part that was missing when its set went does not match here, so if it arrives later it opens a
// new set. Needs seq from 1 to count, as it indexes with seq - 1.
bool Reassembler::late_duplicate(const ReceivedPart &p) const {
    const Key k = key_of(p);
    for (const Recent &r : recent_) {
        if (!r.used || now_ - r.went >= timeout_ms_ || !same_key(r.key, k)) continue;
        const std::uint64_t c = p.content == 0 ? 1 : p.content;
        if (r.content[p.seq - 1] == c) return true;
    }
    return false;
}

void Reassembler::remember(int index, std::uint64_t pdu) {
    Undeleted *slot = nullptr;
    for (Undeleted &u : undeleted_) {
        // An entry is kept once, however often its deletion fails.
        if (u.used && u.index == index && u.pdu == pdu) return;
        if (!u.used && slot == nullptr) slot = &u;
    }
    // Full: the oldest goes (the table only holds entries the modem keeps
    // refusing to delete).
    if (slot == nullptr) {
        std::memmove(&undeleted_[0], &undeleted_[1], sizeof undeleted_ - sizeof undeleted_[0]);
        slot = &undeleted_[kUndeleted - 1];
    }
    *slot = Undeleted{true, false, index, pdu};
}

// Known entries are sorted out before decoding, so listing the same storage again adds no second
// copy. Index and fingerprint must both match: an index reused for another message counts as a new
// entry.
void Reassembler::listed(int index, const char *hex, std::size_t len) {
    if (out_ == nullptr || hex == nullptr) return;
    const std::uint64_t pdu = pdu_fingerprint(hex, len);
    // Handed over earlier in this call (a set that went before all its
    // parts were listed).
    for (std::size_t i = 0; i < delete_count_; ++i)
        if (deletes_[i].index == index && deletes_[i].pdu == pdu) {
            deletes_[i].seen = true;
            return;
        }
    for (Undeleted &u : undeleted_)
        if (u.used && u.index == index && u.pdu == pdu) {
            u.listed = true;
            return;
        }
    for (Part &p : parts_)
        if (p.used && p.index == index && p.pdu == pdu) {
            p.listed = true;
            return;
        }

    ReceivedPart part;
    switch (decode_received(hex, len, part)) {
    case PduKind::report:
    case PduKind::submit: return;
    case PduKind::bad: hand_over_raw(index, hex, len, pdu); return;
    case PduKind::deliver: break;
    }
    if (!part.concat) {
        hand_over_single(part, index, pdu, false);
        return;
    }
    // Keeps seq - 1 inside the per-part arrays used below: part 4 of 3, or part 0, goes out as a
    // single message with the bad-header flag, and so does 1 of 1.
    if (part.count <= 1 || part.seq == 0 || part.seq > part.count || part.count > kSetParts) {
        hand_over_single(part, index, pdu, true);
        return;
    }
    if (late_duplicate(part)) {
        // With the deletion list full the copy stays in storage, to be met again by a later
        // listing.
        if (delete_count_ < kCallDeletes) deletes_[delete_count_++] = {index, pdu, true, -1, -1};
        return;
    }
    // A part slot first, so that a set is never opened without its part.
    if (free_part() < 0 && !evict_oldest()) return;  // stays in storage for a later call
    const Key k = key_of(part);
    // Looked up only after the eviction above, which may have handed over the set with this very
    // key.
    int si = find_set(k);
    if (si >= 0) {
        const int held = sets_[si].part_of[part.seq - 1];
        if (held >= 0) {
            if (parts_[held].data.content == part.content) {
                add_part(si, part, index, pdu, true);
                return;
            }
            // The same number with other content: a new set under the same key.
            if (!hand_over_set(si, TELVANE_RECV_COLLISION)) return;
            si = -1;
        }
    }
    if (si < 0) si = new_set(k);
    if (si < 0 || free_part() < 0) return;
    add_part(si, part, index, pdu, false);
}

// Indexes of vanished parts are dropped before sets go out, so they take no deletion entry and are
// reported as -1. Deletion comes last, once the messages are written.
std::size_t Reassembler::finish(bool complete, Deleter &deleter) {
    if (out_ == nullptr) return 0;
    if (complete) {
        // What the whole listing lacked is gone from storage: nothing to delete.
        for (Part &p : parts_)
            if (p.used && !p.listed) p.index = -1;
        for (Undeleted &u : undeleted_)
            if (u.used && !u.listed) u.used = false;
    }
    // Sets that are due, oldest first.
    for (;;) {
        // Each round picks the due set with the lowest order and frees it. Without room the loop
        // stops, and the rest wait for the next call.
        int due = -1;
        std::uint32_t why = 0;
        for (std::size_t i = 0; i < kSets; ++i) {
            const Set &s = sets_[i];
            if (!s.used || (due >= 0 && s.order > sets_[due].order)) continue;
            bool all = true;
            for (std::size_t n = 0; n < s.key.count; ++n) all = all && s.part_of[n] >= 0;
            // The first comparison keeps a clock that stepped back from wrapping the unsigned
            // difference and making the set look late. A set both complete and late counts as
            // complete.
            const bool late = now_ >= s.first_seen && now_ - s.first_seen >= timeout_ms_;
            if (all || late) {
                due = static_cast<int>(i);
                why = all ? 0u : TELVANE_RECV_TIMED_OUT;
            }
        }
        if (due < 0 || !hand_over_set(due, why)) break;
    }
    // Entries handed over earlier whose deletion failed, then this call's.
    for (Undeleted &u : undeleted_)
        if (u.used && u.listed && deleter.remove(u.index)) u.used = false;
    for (std::size_t i = 0; i < delete_count_; ++i) {
        const Delete &d = deletes_[i];
        // A message names only entries this listing showed: an index held
        // from before may hold another message by now.
        if (!d.seen && d.msg >= 0 && d.slot >= 0) out_[d.msg].storageIndex[d.slot] = -1;
        // Only an entry this listing showed is deleted: an index not seen may
        // hold another message by now.
        if (!d.seen || !deleter.remove(d.index)) remember(d.index, d.pdu);
    }
    for (Undeleted &u : undeleted_) u.listed = false;
    const std::size_t n = count_;
    out_ = nullptr;
    capacity_ = count_ = delete_count_ = 0;
    return n;
}

}  // namespace telvane::pdu
