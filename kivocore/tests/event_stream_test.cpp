// The event stream: call timelines on the simulated driver, each against the
// exact records it leaves; positions, losses, waiting and bad arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kivocore.h"
#include "phonic_ubox.h"
#include "seams.hpp"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

// Scripts driver events, dials and clock steps, then compares the records read back from the event
// stream with exact expected text. run() plays one Act at a time, drain() reads from a position
// noted before the first one, and show() turns each record into a string that a Timeline can list.
// The Stream cases after that test the reader's side: separate positions, loss after falling
// behind, waiting, refused arguments and a restart. Numbering runs on through a restart, so the
// tests compare sequence numbers relative to kivo_eventHead() and not to zero.
enum class Op { Raise, Text, Dial, Advance };

// What target and arg mean depends on op; fields an op does not use stay zero or null.
struct Act {
    Op op;
    int32_t target;  // handle, or channel for Dial
    int32_t event;
    intptr_t arg;  // ms for Advance
    const char *text;
};

// These four builders keep the table short: later(700) becomes an Advance with arg 700 and
// everything else zero or null.
Act ev(int32_t uh, int32_t event, intptr_t arg = 0) { return {Op::Raise, uh, event, arg, nullptr}; }
Act cid(int32_t uh, const char *number) { return {Op::Text, uh, PHONIC_UBOX_EV_CALLER_ID, 0, number}; }
Act dial(int32_t ch, const char *digits) { return {Op::Dial, ch, 0, 0, digits}; }
Act later(int32_t ms) { return {Op::Advance, 0, 0, ms, nullptr}; }

// records must hold the complete output in order, since an extra record fails the case just as a
// missing one does. name becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct Timeline {
    const char *name;
    std::vector<Act> acts;
    std::vector<std::string> records;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// case would show the raw bytes of the struct.
void PrintTo(const Timeline &t, std::ostream *os) { *os << t.name; }

// Lower case marks the raw driver record, upper case the others. An unknown kind gives "?", which
// matches no expected string and so fails the comparison.
const char *kindName(int32_t kind) {
    switch (kind) {
    case KIVO_EVENT_DRIVER: return "drv";
    case KIVO_EVENT_LOST: return "LOST";
    case KIVO_EVENT_CALL_OFFERED: return "OFFERED";
    case KIVO_EVENT_CALLER_ID: return "CALLER";
    case KIVO_EVENT_CALL_ANSWERED: return "ANSWERED";
    case KIVO_EVENT_CALL_MISSED: return "MISSED";
    case KIVO_EVENT_CALL_ENDED: return "ENDED";
    case KIVO_EVENT_CALL_DIALLED: return "DIALLED";
    case KIVO_EVENT_BOX_PLUGGED: return "PLUGGED";
    case KIVO_EVENT_BOX_UNPLUGGED: return "UNPLUGGED";
    case KIVO_EVENT_BOX_ERROR: return "ERROR";
    default: return "?";
    }
}

// "kind ch code value [text]"
std::string show(const kivo_event &e) {
    std::string s = std::string(kindName(e.kind)) + " " + std::to_string(e.ch) + " " + std::to_string(e.code) + " " +
                    std::to_string(e.value);
    // strnlen stops at the end of the field even if no terminator is there. An empty text adds no
    // trailing space, so a first ring without a number is exactly "OFFERED 0 11 1".
    if (e.text[0] != 0) s += " " + std::string(e.text, strnlen(e.text, sizeof e.text));
    return s;
}

// Reads batches of up to 16 until a call returns 0 or an error, and leaves pos advanced for the
// caller's next read.
std::vector<kivo_event> drain(uint32_t &pos) {
    std::vector<kivo_event> all;
    kivo_event buf[16];
    for (int32_t n; (n = kivo_readEvents(&pos, buf, 16)) > 0;)
        all.insert(all.end(), buf, buf + n);
    return all;
}

void run(const Act &a) {
    switch (a.op) {
    case Op::Raise: raise(a.target, a.event, a.arg); break;
    case Op::Text: raiseText(a.target, a.event, a.text); break;
    case Op::Dial: {
        // kivo_dial prints a line to stdout; the capture keeps it out of the test's own output.
        StdoutCapture cap;
        cap.start();
        kivo_dial(a.target, a.text);
        cap.stop();
        break;
    }
    // Time in a timeline is moved by hand, which lets call lengths be compared to the millisecond.
    case Op::Advance: TestClock::now += static_cast<uint32_t>(a.arg); break;
    }
}

// Handles of the two simulated boxes, which appear in the records as channels 0 and 1.
constexpr int32_t A = 101, B = 102;
// Unscoped, so that the short names pass to ev() as int32_t without a cast.
enum : int32_t {
    PLUG = PHONIC_UBOX_EV_PLUG_IN,
    UNPLUG = PHONIC_UBOX_EV_UNPLUG,
    AUDIO = PHONIC_UBOX_EV_AUDIO,
    RESET = PHONIC_UBOX_EV_RESET,
    RING = PHONIC_UBOX_EV_RING,
    OFF = PHONIC_UBOX_EV_OFF_HOOK,
    DOWN = PHONIC_UBOX_EV_LINE_DOWN,
    CANCEL = PHONIC_UBOX_EV_RING_STOP,
    CID = PHONIC_UBOX_EV_CALLER_ID,
    KEY = PHONIC_UBOX_EV_KEY_DOWN,
    KEYUP = PHONIC_UBOX_EV_KEY_UP,
    ERR = PHONIC_UBOX_EV_DEVICE_ERROR,
    ON = PHONIC_UBOX_EV_ON_HOOK,
};

// A driver event leaves its "drv" record first and derived records after it; a dial leaves only
// DIALLED. The value of MISSED and ANSWERED is the number of rings, that of ENDED the milliseconds
// since the answer or dial: in RingAnswerHangUp it is 42000, without the 700 spent ringing. A
// number that comes before the first ring travels in OFFERED, a later one gets its own CALLER
// record. An unplug closes the call before it reports UNPLUGGED. A reset ends an answered call but
// leaves a ringing one open.
const Timeline kTimelines[] = {
    {"RingThenCancel",
     {ev(A, RING), cid(A, "13800138000"), ev(A, RING), ev(A, CANCEL)},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 21 0 13800138000", "CALLER 0 21 0 13800138000", "drv 0 11 0", "drv 0 15 0",
      "MISSED 0 15 2 13800138000"}},
    {"RingAnswerHangUp",
     {cid(A, "555"), ev(A, RING), later(700), ev(A, OFF), later(42000), ev(A, ON)},
     {"drv 0 21 0 555", "drv 0 11 0", "OFFERED 0 11 1 555", "drv 0 12 0", "ANSWERED 0 12 1 555", "drv 0 30 0",
      "ENDED 0 30 42000 555"}},
    {"OnHookWhileRingingIsMissed",
     {ev(B, RING), ev(B, RING), ev(B, RING), ev(B, ON)},
     {"drv 1 11 0", "OFFERED 1 11 1", "drv 1 11 0", "drv 1 11 0", "drv 1 30 0", "MISSED 1 30 3"}},
    {"DialOut",
     {ev(A, OFF), dial(0, "10086"), later(5000), ev(A, ON)},
     {"drv 0 12 0", "DIALLED 0 0 0 10086", "drv 0 30 0", "ENDED 0 30 5000 10086"}},
    {"SecondDialAfterADigitKeepsTheFirst",
     {ev(A, OFF), dial(0, "10086"), later(5), ev(A, KEY, '1'), dial(0, "123"), later(20), ev(A, ON)},
     {"drv 0 12 0", "DIALLED 0 0 0 10086", "drv 0 22 49", "DIALLED 0 0 0 123", "drv 0 30 0", "ENDED 0 30 25 10086"}},
    {"OffHookAloneIsNoCall", {ev(A, OFF), ev(A, ON)}, {"drv 0 12 0", "drv 0 30 0"}},
    {"DtmfDuringCall",
     {ev(A, RING), ev(A, OFF), ev(A, KEY, '1'), ev(A, KEYUP, '1'), ev(A, KEY, '#'), later(3), ev(A, ON)},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 12 0", "ANSWERED 0 12 1", "drv 0 22 49", "drv 0 23 49", "drv 0 22 35",
      "drv 0 30 0", "ENDED 0 30 3"}},
    {"UnplugMidCall",
     {ev(A, RING), ev(A, OFF), later(10), ev(A, UNPLUG), ev(A, PLUG)},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 12 0", "ANSWERED 0 12 1", "drv 0 2 0", "ENDED 0 2 10", "UNPLUGGED 0 2 0",
      "drv 0 1 0", "PLUGGED 0 1 0"}},
    {"UnplugWhileRinging",
     {cid(B, "8"), ev(B, RING), ev(B, UNPLUG)},
     {"drv 1 21 0 8", "drv 1 11 0", "OFFERED 1 11 1 8", "drv 1 2 0", "MISSED 1 2 1 8", "UNPLUGGED 1 2 0"}},
    {"BoxInError",
     {ev(A, ERR), ev(A, AUDIO, 4), ev(A, AUDIO, 2), ev(A, AUDIO, 9)},
     {"drv 0 24 0", "ERROR 0 24 0", "drv 0 3 4", "ERROR 0 3 4", "drv 0 3 2", "ERROR 0 3 2", "drv 0 3 9"}},
    {"LineDownEndsCall",
     {ev(A, RING), ev(A, OFF), later(7), ev(A, DOWN), ev(A, RESET)},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 12 0", "ANSWERED 0 12 1", "drv 0 13 0", "ENDED 0 13 7", "drv 0 10 0"}},
    {"ResetRequestHangsUp",
     {ev(A, RING), ev(A, RESET), ev(A, OFF), later(9), ev(A, RESET)},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 10 0", "drv 0 12 0", "ANSWERED 0 12 1", "drv 0 10 0", "ENDED 0 10 9"}},
    {"CallerNumberBeforeFirstRing",
     {cid(A, "021-5555"), ev(A, RING), ev(A, CANCEL)},
     {"drv 0 21 0 021-5555", "drv 0 11 0", "OFFERED 0 11 1 021-5555", "drv 0 15 0", "MISSED 0 15 1 021-5555"}},
    {"LongCallerNumberKeeps31Bytes",
     {ev(A, RING), cid(A, "1234567890123456789012345678901234567890")},
     {"drv 0 11 0", "OFFERED 0 11 1", "drv 0 21 0 1234567890123456789012345678901",
      "CALLER 0 21 0 1234567890123456789012345678901"}},
    {"IgnoredCodeOnlyDriverRecord", {ev(A, 5, 77), ev(A, 99)}, {"drv 0 5 77", "drv 0 99 0"}},
};

class StreamTimeline : public SimEngine, public ::testing::WithParamInterface<Timeline> {};

TEST_P(StreamTimeline, ExactRecords) {
    // Taken before the acts, because starting the engine has already left plug-in records in the
    // stream.
    uint32_t pos = kivo_eventHead();
    const uint32_t first = pos;
    for (const Act &a : GetParam().acts)
        run(a);
    const std::vector<kivo_event> got = drain(pos);
    std::vector<std::string> shown;
    for (const kivo_event &e : got)
        shown.push_back(show(e));
    EXPECT_EQ(shown, GetParam().records);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].seq, first + i);
        EXPECT_EQ(got[i].reserved, 0);
    }
    // The position ends one past the last record read: the seven records of RingThenCancel, read
    // from 2, would leave it at 9.
    EXPECT_EQ(pos, first + got.size());
    EXPECT_EQ(pos, kivo_eventHead());
}

INSTANTIATE_TEST_SUITE_P(Stream, StreamTimeline, ::testing::ValuesIn(kTimelines),
                         [](const ::testing::TestParamInfo<Timeline> &i) { return std::string(i.param.name); });

class Stream : public SimEngine {};

TEST_F(Stream, RecordsCarryTickAndHandle) {
    uint32_t pos = kivo_eventHead();
    TestClock::now = 123456;
    // A first ring gives two records, the driver's and OFFERED, and both must carry the same tick
    // and handle.
    raise(B, RING);
    kivo_event e[4] = {};
    ASSERT_EQ(kivo_readEvents(&pos, e, 4), 2);
    EXPECT_EQ(e[0].tick, 123456u);
    EXPECT_EQ(e[0].uh, B);
    EXPECT_EQ(e[1].tick, 123456u);
    EXPECT_EQ(e[1].uh, B);
}

// With the system's clock, every record of an event (written straight to
// its slot or in a batch with derived records) carries the system tick of
// its handling: the coarse reading lies at most one scheduler period (a few
// ms) behind the precise one taken before it, and never after the one taken
// after it.
TEST_F(Stream, RecordsCarryTheSystemTick) {
    // The fixture runs on the test clock; this case needs the real one and puts the test clock
    // back at the end.
    TestClock::uninstall();
    // The order matters, because the counts follow from the call's state: the first ring opens an
    // offer (2 records), the second is only counted (1), and the cancel reports a missed call (2).
    // Code 5 and a key outside a call leave just the driver record.
    const struct {
        int32_t event;
        int32_t records;
    } kCases[] = {{5, 1}, {KEY, 1}, {RING, 2}, {RING, 1}, {CANCEL, 2}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.event);
        uint32_t pos = kivo_eventHead();
        const uint32_t before = kivo::tick_ms();
        raise(B, c.event, c.event == KEY ? '7' : 0);
        const uint32_t after = kivo::tick_ms();
        const std::vector<kivo_event> got = drain(pos);
        ASSERT_EQ(got.size(), static_cast<size_t>(c.records));
        for (const kivo_event &e : got) {
            // The signed difference stays right when the tick wraps round. A tick of 90 against a
            // before of 100 gives -10 and passes, where the unsigned difference would be a huge
            // number.
            EXPECT_GE(static_cast<int32_t>(e.tick - before), -20);
            EXPECT_GE(static_cast<int32_t>(after - e.tick), 0);
        }
    }
    TestClock::install();
}

TEST_F(Stream, NinthHandleHasNoChannel) {
    for (int32_t uh = 103; uh <= 108; ++uh)
        raise(uh, 5);  // slots 2..7
    uint32_t pos = kivo_eventHead();
    // Boxes 101 and 102 hold slots 0 and 1 and the loop filled the other six. This handle finds
    // none free, so its record has channel -1 but keeps the handle, and no OFFERED follows because
    // there is no channel to hold a call.
    raise(109, RING);
    const std::vector<kivo_event> got = drain(pos);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(show(got[0]), "drv -1 11 0");
    EXPECT_EQ(got[0].uh, 109);
}

TEST_F(Stream, IrregularReadsSeeEveryRecordOnce) {
    uint32_t pos = kivo_eventHead();
    uint32_t expect = pos;
    // Batch sizes for the reads, chosen by i % 7; none may exceed the 16 records that buf holds.
    const int32_t batches[] = {1, 7, 2, 16, 3, 1, 5};
    kivo_event buf[16];
    for (int i = 0; i < 300; ++i) {
        raise(A, 5, i);
        // Uneven gaps (i = 0, 3, 6, 9, 11, 12 and so on) let different numbers of records pile up
        // before a read.
        if (i % 3 == 0 || i % 11 == 0) {
            int32_t n;
            while ((n = kivo_readEvents(&pos, buf, batches[i % 7])) > 0)
                for (int32_t k = 0; k < n; ++k) {
                    ASSERT_EQ(buf[k].kind, KIVO_EVENT_DRIVER);
                    ASSERT_EQ(buf[k].seq, expect++);
                }
        }
    }
    // The last read in the loop is at i = 297, so the records of 298 and 299 are still waiting
    // here.
    for (const kivo_event &e : drain(pos))
        ASSERT_EQ(e.seq, expect++);
    EXPECT_EQ(expect, kivo_eventHead());
}

TEST_F(Stream, FallingBehindGivesOneLossRecord) {
    uint32_t pos = kivo_eventHead();
    const uint32_t first = pos;
    // Code 5 leaves one record per event, so this writes 476 records more than the ring has room
    // for.
    const int total = KIVO_EVENT_RING_SIZE + 476;
    StdoutCapture cap;
    cap.start();
    for (int i = 0; i < total; ++i)
        ubox_sim_raise(A, 5, i);
    // All events must be in before the first read; a reader that began earlier could keep up for a
    // while, and the loss would no longer be one known number.
    ASSERT_EQ(ubox_sim_wait_idle(10000), 0);
    cap.stop();
    const std::vector<kivo_event> got = drain(pos);
    ASSERT_EQ(got.size(), static_cast<size_t>(KIVO_EVENT_RING_SIZE));
    EXPECT_EQ(got[0].kind, KIVO_EVENT_LOST);
    EXPECT_EQ(got[0].seq, first);
    // The loss covers first to first + 476, which is 477 numbers. The next record is therefore
    // first + 477, and the loss record plus the KIVO_EVENT_RING_SIZE - 1 records left make up the
    // size checked above.
    EXPECT_EQ(got[0].value, 477);
    // Then every record still held, in order.
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].seq, first + 476 + i);
        EXPECT_EQ(got[i].value, static_cast<int32_t>(476 + i));
    }
    EXPECT_EQ(pos, first + static_cast<uint32_t>(total));
}

TEST_F(Stream, ReadersKeepTheirOwnPositions) {
    uint32_t a = kivo_eventHead(), b = a;
    raise(A, RING);
    kivo_event e[4];
    // Stops reader a between the two records of one event. The position belongs to the caller, so
    // b can then read both without taking the second one from a.
    ASSERT_EQ(kivo_readEvents(&a, e, 1), 1);
    ASSERT_EQ(kivo_readEvents(&b, e, 4), 2);
    ASSERT_EQ(kivo_readEvents(&a, e, 4), 1);
    EXPECT_EQ(a, b);
}

// One table serves both functions. The limit lies far below -1 because -1 is itself a time-out
// under test and has to reach kivo_waitEvents; -2000 marks the read cases.
struct BadCall {
    const char *name;
    bool nullPos, nullOut;
    int32_t max, timeoutMs;  // timeoutMs < -1000: read, not wait
};

TEST_F(Stream, BadArgumentsWriteNothing) {
    const BadCall cases[] = {
        {"read null pos", true, false, 4, -2000}, {"read null out", false, true, 4, -2000},
        {"read max 0", false, false, 0, -2000},   {"read max -1", false, false, -1, -2000},
        {"wait null pos", true, false, 4, 10},    {"wait null out", false, true, 4, 10},
        {"wait max 0", false, false, 0, 10},      {"wait negative time-out", false, false, 4, -1},
    };
    // Puts records into the stream, so that an untouched buffer is due to the bad argument and not
    // to a lack of events.
    raise(A, RING);
    for (const BadCall &c : cases) {
        uint32_t pos = 0;
        kivo_event out[4];
        // A fill pattern checked byte by byte below, so that even a partly written record shows
        // up.
        std::memset(out, 0xAB, sizeof out);
        uint32_t *p = c.nullPos ? nullptr : &pos;
        kivo_event *o = c.nullOut ? nullptr : out;
        const int32_t r =
            c.timeoutMs < -1000 ? kivo_readEvents(p, o, c.max) : kivo_waitEvents(p, o, c.max, c.timeoutMs);
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(pos, 0u) << c.name;
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(out);
        for (size_t i = 0; i < sizeof out; ++i)
            ASSERT_EQ(bytes[i], 0xAB) << c.name;
    }
}

TEST_F(Stream, WaitTimesOutWithNothing) {
    uint32_t pos = kivo_eventHead();
    const uint32_t before = pos;
    kivo_event e[2];
    EXPECT_EQ(kivo_waitEvents(&pos, e, 2, 30), 0);
    // Zero is a valid time-out, unlike the -1 refused above, and gives 0 as well; neither wait
    // moves pos.
    EXPECT_EQ(kivo_waitEvents(&pos, e, 2, 0), 0);
    EXPECT_EQ(pos, before);
}

TEST_F(Stream, WaitReturnsWhenAnEventArrives) {
    uint32_t pos = kivo_eventHead();
    StdoutCapture cap;
    cap.start();
    std::thread raiser([] {
        // Gives the main thread time to be inside the wait when the ring comes; the case also
        // holds if the ring comes first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ubox_sim_raise(B, RING, 0);
    });
    kivo_event e[4];
    int32_t n = 0;
    // The generous time-out is never reached: the ring wakes the reader.
    for (int tries = 0; n < 2 && tries < 2; ++tries)
        n += kivo_waitEvents(&pos, e + n, 4 - n, 20000);
    raiser.join();
    ubox_sim_wait_idle(5000);
    cap.stop();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(show(e[0]), "drv 1 11 0");
    EXPECT_EQ(show(e[1]), "OFFERED 1 11 1");
}

TEST_F(Stream, RestartKeepsNumberingAndForgetsCalls) {
    raise(A, RING);
    // This position is used again after the close and the start, so it also checks that a reader
    // need not begin anew.
    uint32_t pos = kivo_eventHead();
    StdoutCapture cap;
    cap.start();
    kivo_close();
    ASSERT_EQ(kivo_start(1, "a,b", "5,6", "7,-2"), 0);
    cap.stop();
    drain(pos);  // plug-in records of the new start
    // With the ring still remembered, this on-hook would add "MISSED 0 30 1" to the driver record,
    // as in OnHookWhileRingingIsMissed.
    raise(A, ON);
    const std::vector<kivo_event> got = drain(pos);
    ASSERT_EQ(got.size(), 1u);  // the ringing before the restart is no call now
    EXPECT_EQ(show(got[0]), "drv 0 30 0");
}

}  // namespace
}  // namespace kivotest
