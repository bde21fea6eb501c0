// Matching reports to the parts a port sent, and the delivery state of a
// long message from its parts: the record without a modem.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reports.hpp"

namespace telvane::reports {
namespace {

// Exercises number comparison and the Ledger without a port. Parts go in through sent(), reports
// through apply(), which marks each report with the part it belongs to, and delivery() then sums
// up a whole set from what the ledger remembers. The helpers report() and set_of() build the two
// inputs, a decoded report and the state a long send leaves behind. The last tests cover the
// ledger's bounded stores, which give up their oldest entries when full.
TEST(SameNumber, Table) {
    // Numbers count as the same when, after a leading + or 00, one is the end of the other, with
    // limits on both sides: the shared end needs at least seven digits, and what stands in front
    // must look like a country code. For 447700900123 and 07700900123 the trunk 0 goes first,
    // leaving 7700900123 behind 44. Numbers with no digits at all never match, not even each
    // other.
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"8613912345678", "8613912345678", true},
        {"8613912345678", "+8613912345678", true},
        {"+8613912345678", "13912345678", true},
        {"008613912345678", "+8613912345678", true},
        {"13912345678", "8613912345678", true},
        {"447700900123", "07700900123", true},       // national form with its trunk 0
        {"+447700900123", "07700900123", true},
        {"8613912345678", "8613912345679", false},   // one digit off
        {"8613912345678", "13912345670", false},
        {"10086", "8610086", false},                 // too short to be told by its end
        {"1234567", "861234567", true},              // seven digits: long enough
        {"123456", "86123456", false},
        {"8613912345678", "99998613912345678", false},  // four digits in front: no country code
        {"", "", false},
        {"+", "+", false},
        {"*21#", "*21#", true},
        {"*21#", "86*21#", false},
        {"13912345678", "ab13912345678", false},     // letters in front are no country code
        {"1391234567x", "861391234567x", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(same_number(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Asked both ways round, since either the sent number or the reported one may be the
        // longer form.
        EXPECT_EQ(same_number(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
    EXPECT_FALSE(same_number(nullptr, "123"));
}

TelvaneReport report(int mr, const char *recipient, int status, int qualifier = 0) {
    pdu::StatusReport in;
    in.mr = static_cast<std::uint8_t>(mr);
    in.st = static_cast<std::uint8_t>(status);
    // 0x26 differs from 0x06 in bit 0x20, the status report qualifier, which marks a report on a
    // command instead of on a sent message.
    in.first = static_cast<std::uint8_t>(qualifier != 0 ? 0x26 : 0x06);
    std::snprintf(in.recipient, sizeof in.recipient, "%s", recipient);
    in.dt.valid = 1;
    // Derived from the status so that reports with different statuses usually carry different
    // times.
    in.dt.second = static_cast<std::uint8_t>(status & 0x3F);
    TelvaneReport out;
    to_report(in, out);
    return out;
}

// One sent part: mr, number, set reference, part, parts.
struct Sent {
    int mr;
    const char *number;
    int ref, part, parts;
};
// A report and what matching should make of it.
struct Arrives {
    int mr;
    const char *recipient;
    int status;
    // An unmatched report is expected with matched 0, ref -1 and part 0.
    int matched, ref, part;
};
// All of sent is recorded before the first of reports is applied, and the reports of one case
// share a ledger, so their order matters.
struct MatchCase {
    const char *name;
    std::vector<Sent> sent;
    std::vector<Arrives> reports;
};

// In the reused-reference case, sets 20 and 21 were both sent with reference 9. The first report
// goes to 21, the newer undecided one, and the second to 20, as 21 is now settled. With both
// settled, the third falls back to the newer, 21. In the two-recipient case reference 7 alone is
// ambiguous and the number decides.
TEST(Ledger, MatchingTable) {
    const MatchCase cases[] = {
        {"matched", {{7, "8613912345678", 12, 1, 2}, {8, "8613912345678", 12, 2, 2}},
         {{8, "+8613912345678", 0, 1, 12, 2}, {7, "+8613912345678", 0, 1, 12, 1}}},
        {"unmatched reference", {{7, "8613912345678", 12, 1, 1}}, {{9, "+8613912345678", 0, 0, -1, 0}}},
        {"same reference, another recipient", {{7, "8613912345678", 12, 1, 1}}, {{7, "+8613900000000", 0, 0, -1, 0}}},
        {"same reference, two recipients", {{7, "8613912345678", 1, 1, 1}, {7, "8613900000000", 2, 1, 1}},
         {{7, "13900000000", 0, 1, 2, 1}, {7, "13912345678", 0, 1, 1, 1}}},
        {"reference wraps from 255 to 0",
         {{254, "8613912345678", 3, 1, 3}, {255, "8613912345678", 3, 2, 3}, {0, "8613912345678", 3, 3, 3}},
         {{0, "+8613912345678", 0, 1, 3, 3}, {255, "+8613912345678", 0, 1, 3, 2}, {254, "+8613912345678", 0, 1, 3, 1}}},
        {"national recipient form", {{5, "8613912345678", 4, 1, 1}}, {{5, "13912345678", 0, 1, 4, 1}}},
        {"reused reference: the undecided part first",
         {{9, "8613912345678", 20, 1, 1}, {9, "8613912345678", 21, 1, 1}},
         {{9, "+8613912345678", 0, 1, 21, 1}, {9, "+8613912345678", 0, 1, 20, 1}, {9, "+8613912345678", 0x40, 1, 21, 1}}},
    };
    for (const auto &c : cases) {
        auto ledger = std::make_unique<Ledger>();
        for (const Sent &s : c.sent) ledger->sent(static_cast<std::uint8_t>(s.mr), s.number, s.ref, s.part, s.parts, 99);
        for (const Arrives &a : c.reports) {
            TelvaneReport r = report(a.mr, a.recipient, a.status);
            ledger->apply(r);
            EXPECT_EQ(r.matched, a.matched) << c.name << " mr " << a.mr;
            EXPECT_EQ(r.longReference, a.ref) << c.name << " mr " << a.mr;
            EXPECT_EQ(r.part, a.part) << c.name << " mr " << a.mr;
            // The 99 is the check value given to sent() above; a report without a match must carry
            // 0 instead.
            EXPECT_EQ(r.longCheck, a.matched != 0 ? 99u : 0u) << c.name;
        }
    }
    Ledger ledger;
    ledger.sent(7, "8613912345678", 12, 1, 1, 99);
    // Reference and recipient both fit the part just sent, so only the qualifier can keep this
    // report from matching.
    TelvaneReport command = report(7, "+8613912345678", 0, 1);
    ledger.apply(command);
    EXPECT_EQ(command.matched, 0);
}

// Builds the state as a send would leave it, with -1 in each slot that has no message reference.
// The list must not be longer than messageRef, as nothing here checks it.
TelvaneLongSend set_of(int ref, std::vector<int> mrs, std::uint32_t check = 99) {
    TelvaneLongSend s{};
    s.reference = ref;
    s.parts = static_cast<std::int32_t>(mrs.size());
    s.check = check;
    for (std::int32_t &m : s.messageRef) m = -1;
    for (std::size_t i = 0; i < mrs.size(); ++i) s.messageRef[i] = mrs[i];
    return s;
}

struct DeliveryCase {
    const char *name;
    std::vector<int> mrs;                      // the set's parts as sent (-1 not sent)
    std::vector<std::pair<int, int>> reports;  // mr, TP-ST in arrival order
    int overall;
    // May be shorter than the maximum number of parts; the slots beyond it are expected to be
    // unknown.
    std::vector<int> states;
    int delivered, failed;
};

// Overall is delivered only if every part is. One failed part makes the whole failed even with the
// others delivered, and one unsent part makes it unknown. In "a part given up after trying", 0x21
// leaves part 1 pending and 0x62 then settles it as failed. Once delivered, a part is not reopened
// by a later 0x20.
TEST(Ledger, LongMessageDeliveryTable) {
    constexpr int U = TELVANE_DELIVERY_UNKNOWN, P = TELVANE_DELIVERY_PENDING, D = TELVANE_DELIVERY_DELIVERED,
                  F = TELVANE_DELIVERY_FAILED;
    const DeliveryCase cases[] = {
        {"no report yet", {1, 2, 3}, {}, P, {P, P, P}, 0, 0},
        {"every part delivered", {1, 2, 3}, {{3, 0}, {1, 0}, {2, 1}}, D, {D, D, D}, 3, 0},
        {"all but one delivered", {1, 2, 3}, {{1, 0}, {3, 0}}, P, {D, P, D}, 2, 0},
        {"one still trying", {1, 2, 3}, {{1, 0}, {2, 0x21}, {3, 0}}, P, {D, P, D}, 2, 0},
        {"a part failed for good", {1, 2, 3}, {{1, 0}, {2, 0x41}, {3, 0}}, F, {D, F, D}, 2, 1},
        {"a part given up after trying", {1, 2}, {{1, 0x21}, {1, 0x62}, {2, 0}}, F, {F, D}, 1, 1},
        {"delivered stays after a late still-trying", {1, 2}, {{1, 0}, {1, 0x20}, {2, 0}}, D, {D, D}, 2, 0},
        {"reserved status read as rejected", {1}, {{1, 0x90}}, F, {F}, 0, 1},
        {"a part not sent", {1, -1, 3}, {{1, 0}, {3, 0}}, U, {D, U, D}, 2, 0},
        {"reports of other messages change nothing", {1, 2}, {{50, 0}, {51, 0}}, P, {P, P}, 0, 0},
        {"one-part text", {200}, {{200, 0}}, D, {D}, 1, 0},
    };
    for (const auto &c : cases) {
        auto ledger = std::make_unique<Ledger>();
        const TelvaneLongSend state = set_of(7, c.mrs);
        // A part with -1 is left out of the ledger, but the others keep their place: in {1, -1, 3}
        // reference 3 is still recorded as part 3 of 3.
        for (std::size_t i = 0; i < c.mrs.size(); ++i)
            if (c.mrs[i] >= 0)
                ledger->sent(static_cast<std::uint8_t>(c.mrs[i]), "8613912345678", 7, static_cast<int>(i + 1),
                             state.parts, 99);
        for (auto [mr, st] : c.reports) {
            TelvaneReport r = report(mr, "+8613912345678", st);
            ledger->apply(r);
        }
        TelvaneDelivery d;
        // Filled with a junk byte so that delivery() has to write every field checked below,
        // unused slots included.
        std::memset(&d, 0x5A, sizeof d);
        ledger->delivery(state, d);
        EXPECT_EQ(d.overall, c.overall) << c.name;
        EXPECT_EQ(d.parts, state.parts) << c.name;
        EXPECT_EQ(d.delivered, c.delivered) << c.name;
        EXPECT_EQ(d.failed, c.failed) << c.name;
        for (std::size_t i = 0; i < TELVANE_LONG_MAX_PARTS; ++i) {
            const int expected = i < c.states.size() ? c.states[i] : U;
            EXPECT_EQ(d.state[i], expected) << c.name << " part " << i + 1;
            // Unknown parts must carry no status and no time, settled ones must have both. Pending
            // ones are not checked, because they may have had no report at all or a temporary one
            // such as 0x21.
            if (expected == U) {
                EXPECT_EQ(d.status[i], -1) << c.name;
                EXPECT_EQ(d.discharged[i].valid, 0) << c.name;
            } else if (expected != P) {
                EXPECT_EQ(d.discharged[i].valid, 1) << c.name;
                EXPECT_GE(d.status[i], 0) << c.name;
            }
        }
    }
}

// Both parts are recorded and delivered, so any difference in the answers comes from the set that
// is asked about. Reference, check, part count and the message reference in each position must all
// agree; {2, 1} fails because part 1 was sent as reference 1.
TEST(Ledger, DeliveryNeedsTheSameSet) {
    Ledger ledger;
    ledger.sent(1, "8613912345678", 7, 1, 2, 99);
    ledger.sent(2, "8613912345678", 7, 2, 2, 99);
    for (int mr : {1, 2}) {
        TelvaneReport r = report(mr, "+8613912345678", 0);
        ledger.apply(r);
    }
    TelvaneDelivery d;
    ledger.delivery(set_of(7, {1, 2}), d);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_DELIVERED);
    const struct {
        const char *name;
        TelvaneLongSend state;
    } others[] = {
        {"other reference", set_of(8, {1, 2})},
        {"other check", set_of(7, {1, 2}, 98)},
        {"other part count", set_of(7, {1, 2, 3})},
        {"parts swapped", set_of(7, {2, 1})},
    };
    for (const auto &o : others) {
        ledger.delivery(o.state, d);
        EXPECT_NE(d.overall, TELVANE_DELIVERY_DELIVERED) << o.name;
        EXPECT_EQ(d.state[0], TELVANE_DELIVERY_UNKNOWN) << o.name;
    }
    // A set without parts must not pass as delivered merely because none of its parts is
    // outstanding.
    ledger.delivery(set_of(7, {}), d);
    EXPECT_EQ(d.overall, TELVANE_DELIVERY_UNKNOWN);
    EXPECT_EQ(d.parts, 0);
}

// Message references are a single octet and may come round again within this many parts. The first
// ten therefore go to a number of their own, so that the report for reference 3 cannot find a
// younger part with the same reference. Part 10 is the oldest one still held.
TEST(Ledger, OldestPartsGoFirst) {
    auto ledger = std::make_unique<Ledger>();
    const int total = static_cast<int>(Ledger::kParts) + 10;
    for (int i = 0; i < total; ++i)
        ledger->sent(static_cast<std::uint8_t>(i), i < 10 ? "8613900000000" : "8613912345678", i, 1, 1, 1);
    const TelvaneReportCounters k = ledger->counters();
    EXPECT_EQ(k.partsRecorded, static_cast<std::uint32_t>(total));
    EXPECT_EQ(k.partsDropped, 10u);
    TelvaneReport gone = report(3, "13900000000", 0);
    ledger->apply(gone);
    EXPECT_EQ(gone.matched, 0) << "crowded out";
    TelvaneReport kept = report(10, "13912345678", 0);
    ledger->apply(kept);
    EXPECT_EQ(kept.matched, 1);
}

// kKept + 4 reports go in, so PDU0 to PDU3 are pushed out and PDU4 comes first. The reportsKept
// counter counts what was taken in, including those four.
TEST(Ledger, KeptReportsInOrderOldestLost) {
    auto ledger = std::make_unique<Ledger>();
    for (std::size_t i = 0; i < Ledger::kKept + 3; ++i) ledger->keep("PDU" + std::to_string(i));
    ledger->keep(std::string(Ledger::kPduChars + 50, 'A'));
    char buf[Ledger::kPduChars + 1];
    std::size_t len = 0;
    std::vector<std::string> got;
    while (ledger->front(buf, len)) {
        got.emplace_back(buf, len);
        // front() leaves the entry in place, so without pop() the loop would read the same report
        // forever.
        ledger->pop();
    }
    ASSERT_EQ(got.size(), Ledger::kKept);
    EXPECT_EQ(got.front(), "PDU4");
    EXPECT_EQ(got.back(), std::string(Ledger::kPduChars, 'A')) << "cut to the keep's size";
    EXPECT_EQ(ledger->counters().reportsKept, Ledger::kKept + 4);
    EXPECT_EQ(ledger->counters().reportsDropped, 4u);
}

// From 3, 5, 3, -1, 7 only 3, 5 and 7 are noted: the repeat and the negative index are ignored.
// Taking indexes removes them, so a limit of 2 leaves 7 for the next call. In the second round
// kKept + 2 indexes arrive and 0 and 1 are lost.
TEST(Ledger, StoredIndexesNotedOnce) {
    Ledger ledger;
    for (int i : {3, 5, 3, -1, 7}) ledger.stored("SM", i);
    int got[Ledger::kKept];
    ASSERT_EQ(ledger.take_stored(got, 2), 2u);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 5);
    ASSERT_EQ(ledger.take_stored(got, Ledger::kKept), 1u);
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(ledger.take_stored(got, Ledger::kKept), 0u);
    for (int i = 0; i < static_cast<int>(Ledger::kKept) + 2; ++i) ledger.stored("SM", i);
    ASSERT_EQ(ledger.take_stored(got, Ledger::kKept), Ledger::kKept);
    EXPECT_EQ(got[0], 2) << "the oldest forgotten";
}

}  // namespace
}  // namespace telvane::reports
