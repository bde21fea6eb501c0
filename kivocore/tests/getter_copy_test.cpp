// The text getters' copies against a byte-at-a-time reading of what they
// promise, for record contents of every length around the word boundaries,
// including contents the event handlers never leave (bytes after a zero,
// no zero at all, digit counts out of range). Each buffer is pre-filled, so
// a byte written past the promised ones shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "channel_table.hpp"
#include "kivocore.h"
#include "phonic_ubox.h"
#include "sim_fixture.hpp"

namespace kivotest {
namespace {

constexpr char kFill = 'x';
constexpr size_t kSlack = 16;

// Content of a byte array of the record: text, then the bytes of tail
// starting right after it (a zero first if wanted), the rest zero.
std::string contentOf(size_t size, const std::string &text, const std::string &tail) {
    std::string bytes = text + tail;
    bytes.resize(size, '\0');
    return bytes;
}

template <size_t N>
void storeRaw(kivo::AtomicBytes<N> &field, kivo::SeqLock &lock, const std::string &bytes) {
    lock.write_begin();
    field.store(reinterpret_cast<const unsigned char *>(bytes.data()));
    lock.write_end();
}

// The promised bytes, one at a time: the array's bytes up to its first zero
// byte, then zeros, for `count` bytes; the rest of the buffer untouched.
std::string expectedCopy(const std::string &array, size_t count, size_t bufferSize) {
    std::string out(bufferSize, kFill);
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
        if (array[i] == '\0') ended = true;
        out[i] = ended ? '\0' : array[i];
    }
    return out;
}

// kivo_readText of a text that changed: the getter's bytes up to their
// first zero byte, a terminator, nothing past it; then nothing at all while
// the text stays as it is.
void expectReadText(int32_t kind, const std::string &getterBytes) {
    const std::string text = getterBytes.substr(0, getterBytes.find('\0'));
    std::string buf(KIVO_TEXT_CAPACITY(kind) + kSlack, kFill);
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    ASSERT_EQ(kivo_readText(kind, 0, &version, &buf[0], KIVO_TEXT_CAPACITY(kind)),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(buf, text + '\0' + std::string(buf.size() - text.size() - 1, kFill));
    EXPECT_EQ(version % 2, 0u);
    std::string again(buf.size(), kFill);
    EXPECT_EQ(kivo_readText(kind, 0, &version, &again[0], KIVO_TEXT_CAPACITY(kind)), KIVO_TEXT_UNCHANGED);
    EXPECT_EQ(again, std::string(buf.size(), kFill));
}

struct TextCase {
    const char *name;
    size_t length;     // bytes before the first zero: digits, or bytes 0x80 up when high
    bool high;
    const char *tail;  // after them; "" leaves zeros
    size_t tailLength;
};

std::ostream &operator<<(std::ostream &os, const TextCase &c) { return os << c.name; }

std::string textOf(size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += static_cast<char>('1' + i % 9);
    return t;
}

// Caller numbers: every getCallerId call writes all 24 bytes.
const TextCase kCallerIds[] = {
    {"Empty", 0, false, "", 0},
    {"OneByte", 1, false, "", 0},
    {"SevenBytes", 7, false, "", 0},
    {"OneWord", 8, false, "", 0},
    {"NineBytes", 9, false, "", 0},
    {"TwoWords", 16, false, "", 0},
    {"TwentyThree", 23, false, "", 0},
    {"TwentyFourNoTerminator", 24, false, "", 0},
    {"BytesAfterTheZero", 3, false, "\0" "456789", 7},
    {"BytesAfterAZeroInTheLastWord", 17, false, "\0" "99999", 6},
    {"HighBytes", 12, true, "", 0},
    {"OnesAfterTheZero", 5, false, "\0\x01\x01\x01", 4},
};

class CallerIdCopy : public SimEngine, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CallerIdCopy, MatchesByteWiseCopy) {
    const TextCase &c = GetParam();
    std::string text = textOf(c.length);
    if (c.high)
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(0x80 + 31 * i);
    const std::string array = contentOf(kivo::kCallerIdSize, text, std::string(c.tail, c.tailLength));
    kivo::ChRecord &r = kivo::chTable[0];
    storeRaw(r.callerId, r.bytes, array);
    std::string buf(kivo::kCallerIdSize + kSlack, kFill);
    ASSERT_EQ(kivo_getCallerId(0, &buf[0]), 0);
    EXPECT_EQ(buf, expectedCopy(array, kivo::kCallerIdSize, buf.size()));
    expectReadText(KIVO_TEXT_CALLER_ID, buf.substr(0, kivo::kCallerIdSize) + '\0');
}

INSTANTIATE_TEST_SUITE_P(Getters, CallerIdCopy, ::testing::ValuesIn(kCallerIds),
                         [](const auto &info) { return std::string(info.param.name); });

struct DtmfCase {
    const char *name;
    size_t digits;     // bytes before the first zero
    const char *tail;  // after them
    size_t tailLength;
    int32_t count;  // the record's digit count
    size_t written;  // bytes getDtmfStr writes
};

std::ostream &operator<<(std::ostream &os, const DtmfCase &c) { return os << c.name; }

const DtmfCase kDtmf[] = {
    {"NoDigits", 0, "", 0, 0, 0},
    {"CountShorterThanDigits", 9, "", 0, 5, 5},
    {"CountShorterThanOneWord", 12, "", 0, 3, 3},
    {"CountEqualsDigits", 7, "", 0, 7, 7},
    {"CountPastDigitsGivesZeros", 4, "", 0, 11, 11},
    {"ZeroDigitInside", 2, "\0" "345", 4, 6, 6},
    {"ZeroDigitFirst", 0, "\0" "12345678", 9, 9, 9},
    {"OnesAfterAZeroDigit", 6, "\0\x01\x01", 3, 12, 12},
    {"FullArray", 32, "", 0, 32, 32},
    {"ThirtyOne", 31, "", 0, 31, 31},
    {"SixteenOfSeventeen", 17, "", 0, 16, 16},
    {"CountAboveTheArray", 32, "", 0, 40, 32},
    {"NegativeCount", 5, "", 0, -3, 0},
};

class DtmfCopy : public SimEngine, public ::testing::WithParamInterface<DtmfCase> {};

TEST_P(DtmfCopy, MatchesByteWiseCopy) {
    const DtmfCase &c = GetParam();
    const std::string array = contentOf(kivo::kDtmfSize, textOf(c.digits), std::string(c.tail, c.tailLength));
    kivo::ChRecord &r = kivo::chTable[0];
    r.bytes.write_begin();
    r.dtmf.store(reinterpret_cast<const unsigned char *>(array.data()));
    r.dtmfLen.store(c.count);
    r.bytes.write_end();
    std::string buf(kivo::kDtmfSize + kSlack, kFill);
    ASSERT_EQ(kivo_getDtmfStr(0, &buf[0]), 0);
    EXPECT_EQ(buf, expectedCopy(array, c.written, buf.size()));
    expectReadText(KIVO_TEXT_DTMF, buf.substr(0, c.written) + '\0');
}

INSTANTIATE_TEST_SUITE_P(Getters, DtmfCopy, ::testing::ValuesIn(kDtmf),
                         [](const auto &info) { return std::string(info.param.name); });

// The last error: exactly strlen bytes, no terminator.
struct LastErrCase {
    const char *name;
    size_t length;  // of the text given to setLastErr
    size_t kept;    // bytes getLastErr writes
};

std::ostream &operator<<(std::ostream &os, const LastErrCase &c) { return os << c.name; }

const LastErrCase kLastErrs[] = {
    {"Empty", 0, 0},          {"OneByte", 1, 1},       {"SevenBytes", 7, 7},
    {"OneWord", 8, 8},        {"Odd", 101, 101},       {"TwoFiftyFour", 254, 254},
    {"TwoFiftyFive", 255, 255}, {"TooLong", 300, 255},
};

class LastErrCopy : public SimEngine, public ::testing::WithParamInterface<LastErrCase> {};

TEST_P(LastErrCopy, WritesTheTextOnly) {
    const LastErrCase &c = GetParam();
    const std::string text = textOf(c.length);
    kivo::setLastErr(text.c_str());
    std::string buf(kivo::kLastErrSize + kSlack, kFill);
    ASSERT_EQ(kivo_getLastErr(&buf[0]), 0);
    std::string expected(buf.size(), kFill);
    expected.replace(0, c.kept, text, 0, c.kept);
    EXPECT_EQ(buf, expected);
    expectReadText(KIVO_TEXT_LAST_ERR, text.substr(0, c.kept) + '\0');
    kivo::setLastErr("");
}

INSTANTIATE_TEST_SUITE_P(Getters, LastErrCopy, ::testing::ValuesIn(kLastErrs),
                         [](const auto &info) { return std::string(info.param.name); });

// A stored text without any zero byte (setLastErr never leaves one): the
// last byte still ends it.
using GetterCopy = SimEngine;

TEST_F(GetterCopy, LastErrWithoutZeroByteStopsAt255) {
    const std::string array(kivo::kLastErrSize, 'q');
    storeRaw(kivo::lastErr.text, kivo::lastErr.lock, array);
    std::string buf(kivo::kLastErrSize + kSlack, kFill);
    ASSERT_EQ(kivo_getLastErr(&buf[0]), 0);
    EXPECT_EQ(buf, std::string(255, 'q') + std::string(buf.size() - 255, kFill));
    expectReadText(KIVO_TEXT_LAST_ERR, std::string(255, 'q') + '\0');
    kivo::setLastErr("");
}

// kivo_readText's versions: a read after each kind of change returns the
// new text, a read with nothing changed returns KIVO_TEXT_UNCHANGED.
struct Change {
    const char *name;
    int32_t kind;
    std::function<void()> change;  // nullptr: nothing changes
    const char *text;                          // what the next read returns
};

std::ostream &operator<<(std::ostream &os, const Change &c) { return os << c.name; }

class ReadTextVersions : public SimEngine, public ::testing::WithParamInterface<Change> {};

TEST_P(ReadTextVersions, ChangedTextComesBackOnce) {
    const Change &c = GetParam();
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "13800138000");
    raise(101, PHONIC_UBOX_EV_KEY_DOWN, '5');
    kivo::setLastErr("no box");
    char buf[256];
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    ASSERT_GE(kivo_readText(c.kind, 0, &version, buf, sizeof buf), 0);
    const uint32_t first = version;
    if (c.change) c.change();
    std::memset(buf, 'x', sizeof buf);
    const int32_t n = kivo_readText(c.kind, 0, &version, buf, sizeof buf);
    if (c.text == nullptr) {
        EXPECT_EQ(n, KIVO_TEXT_UNCHANGED);
        EXPECT_EQ(buf[0], 'x');
        EXPECT_EQ(version, first);
    } else {
        ASSERT_EQ(n, static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
        EXPECT_NE(version, first);
        EXPECT_EQ(kivo_readText(c.kind, 0, &version, buf, sizeof buf), KIVO_TEXT_UNCHANGED);
    }
    kivo::setLastErr("");
}

const Change kChanges[] = {
    {"CallerIdUnchanged", KIVO_TEXT_CALLER_ID, nullptr, nullptr},
    {"CallerIdAfterNewNumber", KIVO_TEXT_CALLER_ID,
     [] { raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "02512345678"); }, "02512345678"},
    {"CallerIdAfterRingingCancelled", KIVO_TEXT_CALLER_ID,
     [] { raise(101, PHONIC_UBOX_EV_RING_STOP, 0); }, ""},
    {"CallerIdOfAnotherLineChanging", KIVO_TEXT_CALLER_ID,
     [] { raiseText(102, PHONIC_UBOX_EV_CALLER_ID, "999"); }, nullptr},
    {"DtmfUnchanged", KIVO_TEXT_DTMF, nullptr, nullptr},
    {"DtmfAfterDigit", KIVO_TEXT_DTMF, [] { raise(101, PHONIC_UBOX_EV_KEY_DOWN, '9'); }, "59"},
    {"DtmfAfterClear", KIVO_TEXT_DTMF, [] { kivo_clearDtmfStr(0); }, ""},
    {"DtmfAfterCallerIdWrite", KIVO_TEXT_DTMF,  // the line's texts share a version: read again, same text
     [] { raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "110"); }, "5"},
    {"LastErrUnchanged", KIVO_TEXT_LAST_ERR, nullptr, nullptr},
    {"LastErrAfterNewText", KIVO_TEXT_LAST_ERR, [] { kivo::setLastErr("box 2 missing"); },
     "box 2 missing"},
    {"LastErrSetToTheSameText", KIVO_TEXT_LAST_ERR, [] { kivo::setLastErr("no box"); }, "no box"},
};

INSTANTIATE_TEST_SUITE_P(Getters, ReadTextVersions, ::testing::ValuesIn(kChanges),
                         [](const auto &info) { return std::string(info.param.name); });

// A restart resets the table: a version from before it never matches after.
TEST_F(GetterCopy, ReadTextVersionDoesNotSurviveRestart) {
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "13800138000");
    char buf[32];
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    ASSERT_EQ(kivo_readText(KIVO_TEXT_CALLER_ID, 0, &version, buf, sizeof buf), 11);
    {
        StdoutCapture quiet;
        quiet.start();
        kivo_close();
        quiet.stop();
    }
    // The table stays as it was until the next start, for the getters too.
    EXPECT_EQ(kivo_readText(KIVO_TEXT_CALLER_ID, 0, &version, buf, sizeof buf), KIVO_TEXT_UNCHANGED);
    prepare({makeBox(101, "SN000101"), makeBox(102, "SN000102")});
    ASSERT_EQ(start(1, "a,b", "5,6", "7,-2"), 0);
    EXPECT_EQ(kivo_readText(KIVO_TEXT_CALLER_ID, 0, &version, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

// Refused with -1: nothing written, the version left as it was.
struct BadRead {
    const char *name;
    int32_t kind, ch;
    bool nullVersion, nullBuffer;
    int32_t capacity;
};

std::ostream &operator<<(std::ostream &os, const BadRead &c) { return os << c.name; }

const BadRead kBadReads[] = {
    {"NullVersion", KIVO_TEXT_CALLER_ID, 0, true, false, 64},
    {"NullBuffer", KIVO_TEXT_CALLER_ID, 0, false, true, 64},
    {"UnknownKind", 3, 0, false, false, 256},
    {"NegativeKind", -1, 0, false, false, 256},
    {"NegativeChannel", KIVO_TEXT_CALLER_ID, -1, false, false, 64},
    {"ChannelPastTheTable", KIVO_TEXT_DTMF, 8, false, false, 64},
    {"CallerIdBufferOneShort", KIVO_TEXT_CALLER_ID, 0, false, false, 24},
    {"DtmfBufferOneShort", KIVO_TEXT_DTMF, 0, false, false, 32},
    {"LastErrBufferOneShort", KIVO_TEXT_LAST_ERR, 0, false, false, 255},
    {"NegativeCapacity", KIVO_TEXT_DTMF, 0, false, false, -1},
    {"LastErrNullVersion", KIVO_TEXT_LAST_ERR, 0, true, false, 256},
};

class ReadTextRefused : public SimEngine, public ::testing::WithParamInterface<BadRead> {};

TEST_P(ReadTextRefused, NothingWritten) {
    const BadRead &c = GetParam();
    raiseText(101, PHONIC_UBOX_EV_CALLER_ID, "13800138000");
    std::string buf(300, kFill);
    uint32_t version = KIVO_TEXT_ANY_VERSION;
    EXPECT_EQ(kivo_readText(c.kind, c.ch, c.nullVersion ? nullptr : &version, c.nullBuffer ? nullptr : &buf[0],
                            c.capacity),
              -1);
    EXPECT_EQ(buf, std::string(300, kFill));
    EXPECT_EQ(version, static_cast<uint32_t>(KIVO_TEXT_ANY_VERSION));
}

INSTANTIATE_TEST_SUITE_P(Getters, ReadTextRefused, ::testing::ValuesIn(kBadReads),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivotest
