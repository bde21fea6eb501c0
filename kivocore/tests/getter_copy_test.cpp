// The text getters' copies against a byte-at-a-time reading of what they
// promise, for record contents of every length around the word boundaries,
// including contents the event handlers never leave (bytes after a zero,
// no zero at all, digit counts out of range). Each buffer is pre-filled, so
// a byte written past the promised ones shows.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "channel_table.hpp"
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
    kivo::setLastErr("");
}

}  // namespace
}  // namespace kivotest
