// The Lc* natives on the fake JVM, over KivoCore and the simulated driver:
// texts in and out, holders, serial numbers, bad input, concurrent polling.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_jvm.hpp"
#include "ubox_sim.h"
#define KIVO_JNI_DECL
#include "jni_util.hpp"
#include "kivocore.h"
#include "natives.h"

using fakejvm::Jvm;

namespace {

// The zero byte is built by count because a literal "\0" converted to std::string would be empty
// and append nothing.
std::string z(const std::string &s) { return s + std::string(1, '\0'); }

// The simulated driver is shared by the whole process, while each test gets a fresh Jvm. Every
// test therefore has to leave the driver closed for the next one.
class CUtilNatives : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Some tests never open the driver and others close it themselves, so closing depends on
        // its actual state.
        if (ubox_sim_is_open())
            Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm.env(), nullptr);
    }

    // An earlier session is closed first, then the simulator is reset and given its boxes, and
    // only then are the lines started. The start result is returned unchecked so that a test can
    // also expect a refusal.
    jint start(const char *boxes, const std::string &l1, const std::string &l2,
               const std::string &l3)
    {
        if (ubox_sim_is_open())
            Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm.env(), nullptr);
        ubox_sim_reset();
        // EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function that returns jint.
        EXPECT_EQ(0, ubox_sim_configure_text(boxes));
        return Java_com_qmx_v_cutil_CUtil_LcStartCtiC(jvm.env(), nullptr, 1, jvm.newBytes(l1),
                                                      jvm.newBytes(l2), jvm.newBytes(l3));
    }

    jobject holder()
    {
        jclass cls = jvm.defineClass("com/qmx/v/cutil/TextHolder");
        // Several calls in one test share the class name, so the fields are added only while the
        // class has none.
        if (jvm.obj(cls)->fields.empty()) {
            jvm.addField(cls, "ba1Len", "I");
            jvm.addField(cls, "ba1", "[B");
        }
        return jvm.newInstance(cls);
    }

    // Each read also checks that ba1Len agrees with the array, so every test that reads a holder
    // through here covers both fields.
    std::string held(jobject h)
    {
        const std::string bytes = jvm.bytesOf(jvm.refField(h, "ba1"));
        EXPECT_EQ(static_cast<jint>(bytes.size()), jvm.intField(h, "ba1Len"));
        return bytes;
    }

    Jvm jvm;
};

TEST_F(CUtilNatives, StartTextsAreLentUnchangedUpToTheirZeroByte)
{
    // First list unterminated, second with bytes after its zero byte.
    jbyteArray names = jvm.newBytes("a,b,c");
    // The explicit length of 6 keeps the bytes behind the zero; built from the plain literal, the
    // string would end at "5,6".
    jbyteArray vols = jvm.newBytes(std::string("5,6\0,9", 6));
    jbyteArray modes = jvm.newBytes(z("6,7"));
    ubox_sim_reset();
    ASSERT_EQ(0, ubox_sim_configure_text("101;102;103"));
    ASSERT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcStartCtiC(jvm.env(), nullptr, 1, names, vols, modes));
    EXPECT_EQ("a,b,c", jvm.bytesOf(names));
    EXPECT_EQ(std::string("5,6\0,9", 6), jvm.bytesOf(vols));
    EXPECT_EQ(z("6,7"), jvm.bytesOf(modes));
    // Nothing may stay pinned once the start has returned, or the arrays would still be lent to
    // native code.
    EXPECT_EQ(0u, jvm.pinned());
    ubox_sim_record rec{};
    // Only "5,6" counts, so the third box gets 0. Had the bytes after the zero been read as well,
    // the 9 could have turned up in a record.
    const int32_t volumes[] = {5, 6, 0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, ubox_sim_get_record(101 + i, &rec));
        EXPECT_EQ(volumes[i], rec.hookoff_vol) << "box " << 101 + i;
    }
    EXPECT_EQ(3, Java_com_qmx_v_cutil_CUtil_LcGetMaxChC(jvm.env(), nullptr));
    EXPECT_EQ(1, Java_com_qmx_v_cutil_CUtil_LcGetMaxUsableBoardC(jvm.env(), nullptr));
    EXPECT_EQ(1, Java_com_qmx_v_cutil_CUtil_LcGetMaxCfgBoardC(jvm.env(), nullptr));
    EXPECT_EQ(3, Java_com_qmx_v_cutil_CUtil_LcGetUsableChC(jvm.env(), nullptr));
}

TEST_F(CUtilNatives, NullTextsThrowBeforeAnythingHappens)
{
    ubox_sim_reset();
    jbyteArray a = jvm.newBytes(z("a"));
    // The rows put the null in each of the three positions in turn. These arrays only mark where
    // it goes; the ones passed to the native are made in the loop's own Jvm.
    const jbyteArray lists[][3] = {{nullptr, a, a}, {a, nullptr, a}, {a, a, nullptr}};
    for (const auto &l : lists) {
        // A new Jvm per row starts without a pending exception, so each row has to raise its own.
        Jvm local;
        jbyteArray b = local.newBytes(z("a"));
        EXPECT_EQ(-1, Java_com_qmx_v_cutil_CUtil_LcStartCtiC(local.env(), nullptr, 1,
                                                             l[0] ? b : nullptr,
                                                             l[1] ? b : nullptr,
                                                             l[2] ? b : nullptr));
        EXPECT_EQ("java/lang/NullPointerException", local.pending());
        EXPECT_EQ(0u, local.pinned());
        // The driver is still closed, which shows that all three arguments are checked before it
        // is opened.
        EXPECT_EQ(0, ubox_sim_is_open());
    }
    EXPECT_EQ(-1, Java_com_qmx_v_cutil_CUtil_LcAutoDialC(jvm.env(), nullptr, 0, nullptr));
    EXPECT_EQ("java/lang/NullPointerException", jvm.pending());
}

// Texts far longer than any fixed buffer below the bridge, with and without a
// zero byte: whatever KivoCore answers, nothing reads or writes out of bounds
// and the Java arrays stay as they were.
TEST_F(CUtilNatives, OversizedTextsStayInBounds)
{
    std::vector<std::string> texts;
    // 255, 256 and 257 straddle a 256-byte boundary, and 70000 also exceeds what 16 bits can
    // count. With and without a terminator this makes ten texts.
    for (std::size_t size : {255u, 256u, 257u, 4096u, 70000u}) {
        texts.push_back(std::string(size, '7'));
        texts.push_back(z(texts.back()));
    }
    for (const std::string &text : texts) {
        jbyteArray a = jvm.newBytes(text);
        ubox_sim_reset();
        ASSERT_EQ(0, ubox_sim_configure_text("101;102"));
        // The same array is lent for all three lists at once, so the native also has to cope with
        // one array being borrowed several times.
        const jint verdict = Java_com_qmx_v_cutil_CUtil_LcStartCtiC(jvm.env(), nullptr, 0, a, a, a);
        // Either verdict is accepted; what matters here is that the call returns and leaves the
        // array alone.
        EXPECT_TRUE(verdict == 0 || verdict == -1) << verdict;
        EXPECT_EQ(text, jvm.bytesOf(a));
        if (ubox_sim_is_open())
            Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm.env(), nullptr);
    }
    // Dialling and recording on a started line reach the driver with them.
    ASSERT_EQ(0, start("101;102", z("x,y"), z(""), z("")));
    // The long text becomes the tail of a file name in the test's temporary directory.
    const std::string dir = ::testing::TempDir() + "kivo-jni-long-";
    for (const std::string &text : texts) {
        jbyteArray digits = jvm.newBytes(text);
        Java_com_qmx_v_cutil_CUtil_LcAutoDialC(jvm.env(), nullptr, 0, digits);
        EXPECT_EQ(text, jvm.bytesOf(digits));
        const std::string path = dir + text;
        jbyteArray file = jvm.newBytes(path);
        // The results of recording and stopping are ignored, since names this long may not be
        // creatable. The counters read after the loop show that the calls got through to the
        // driver.
        Java_com_qmx_v_cutil_CUtil_LcRecToFileC(jvm.env(), nullptr, 0, file, 7, 0, 0, 0, 0, 0, 0,
                                                0);
        Java_com_qmx_v_cutil_CUtil_LcStopRecToFileC(jvm.env(), nullptr, 0);
        EXPECT_EQ(path, jvm.bytesOf(file));
        // c_str() ends at the first zero byte, so the terminated and unterminated variants name
        // the same file. A failed removal is ignored.
        std::remove(path.c_str());
        EXPECT_EQ(0u, jvm.pinned());
        EXPECT_EQ("", jvm.pending());
    }
    ubox_sim_record rec{};
    ASSERT_EQ(0, ubox_sim_get_record(101, &rec));
    // Ten texts must give ten dials and ten recording starts on box 101, so no length was dropped
    // on the way down.
    EXPECT_EQ(static_cast<int32_t>(texts.size()), rec.dial_count);
    EXPECT_EQ(static_cast<int32_t>(texts.size()), rec.rec_start_count);
}

TEST_F(CUtilNatives, CallerIdAndDigitsReachTheHolder)
{
    ASSERT_EQ(0, start("101;102", z("x,y"), z(""), z("")));
    ASSERT_EQ(0, ubox_sim_raise_text(101, 21, "13800138000"));
    ASSERT_EQ(0, ubox_sim_run_line("dtmf 101 12#"));
    // The getters are read only after the simulator is idle; before that the raised events might
    // not have been handled yet.
    ASSERT_EQ(0, ubox_sim_wait_idle(5000));
    jobject h = holder();
    // Channels count from 0 in the order the boxes were configured, so channel 0 is box 101 and
    // channel 1 is box 102.
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(jvm.env(), nullptr, 0, h));
    EXPECT_EQ("13800138000", held(h));
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC(jvm.env(), nullptr, 0, h));
    EXPECT_EQ("12#", held(h));
    // Channel 1 has received no digits. Reusing the holder that still contains "12#" shows that an
    // empty text replaces the old one.
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC(jvm.env(), nullptr, 1, h));
    EXPECT_EQ("", held(h));
    EXPECT_NE(nullptr, jvm.refField(h, "ba1")) << "an empty array, never null";
    // A 24-digit number arrives without terminator from KivoCore.
    ASSERT_EQ(0, ubox_sim_raise_text(102, 21, "123456789012345678901234567890"));
    ASSERT_EQ(0, ubox_sim_wait_idle(5000));
    // Thirty digits were raised and the first 24 are kept. With no terminator behind them, the
    // length has to be bounded by the field and not found by searching for a zero.
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(jvm.env(), nullptr, 1, h));
    EXPECT_EQ("123456789012345678901234", held(h));
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetLastErrMsgC(jvm.env(), nullptr, h));
    EXPECT_EQ("", held(h));
    EXPECT_EQ("", jvm.pending());
}

TEST_F(CUtilNatives, HoldersLackingAFieldAreLeftAlone)
{
    ASSERT_EQ(0, start("101", z("x"), z(""), z("")));
    // Each shape lacks at least one of the two fields, so no row can succeed.
    struct Shape {
        bool length, bytes;
    } shapes[] = {{false, true}, {true, false}, {false, false}};
    for (const Shape &s : shapes) {
        Jvm local;
        jclass cls = local.defineClass("Odd");
        if (s.length)
            local.addField(cls, "ba1Len", "I");
        if (s.bytes)
            local.addField(cls, "ba1", "[B");
        jobject h = local.newInstance(cls);
        // The 77 is a marker that the native would overwrite if it stored the length before
        // finding out that ba1 is missing.
        if (s.length)
            local.setIntField(h, "ba1Len", 77);
        Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(local.env(), nullptr, 0, h);
        EXPECT_EQ("java/lang/NoSuchFieldError", local.pending());
        // A failed first lookup must end the work; looking up the second field with the error
        // pending would be counted here.
        EXPECT_EQ(0, local.callsWhilePending());
        if (s.length) {
            EXPECT_EQ(77, local.intField(h, "ba1Len"));
        }
        if (s.bytes) {
            EXPECT_EQ(nullptr, local.refField(h, "ba1"));
        }
    }
    // Both getters have the same signature, so one loop can pass each of them a null holder.
    for (auto call : {Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC,
                      Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC}) {
        Jvm local;
        EXPECT_EQ(-1, call(local.env(), nullptr, 0, nullptr));
        EXPECT_EQ("java/lang/NullPointerException", local.pending());
    }
}

TEST_F(CUtilNatives, StartVerdictTextIsGbk)
{
    // The box is configured in a state that makes the start fail, which produces the error text
    // read below.
    EXPECT_EQ(-1, start("101:alarm", z("x"), z(""), z("")));
    jobject h = holder();
    // The text stays readable after the failed start. In the expected literal "905" stands apart
    // because a hex escape takes in every hex digit that follows, so \xF3 would otherwise swallow
    // it.
    EXPECT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcGetLastErrMsgC(jvm.env(), nullptr, h));
    // "0,状态错误905"
    EXPECT_EQ("0,\xD7\xB4\xCC\xAC\xB4\xED\xCE\xF3" "905", held(h));
}

TEST_F(CUtilNatives, SerialNumbersParseAsSignedDecimal)
{
    // Leading white space and one sign are accepted, then digits up to the first other character:
    // "+7x" gives 7. Without digits the result is 0, as for "-" and "SN000101".
    struct Case {
        const char serial[9];
        jlong value;
    } cases[] = {{"12345678", 12345678}, {"00001234", 1234}, {"  -42", -42},
                 {"+7x", 7},            {"SN000101", 0},    {"\t\n 9", 9},
                 {"-", 0},              {"99999999", 99999999}};
    std::vector<ubox_sim_box> boxes;
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ubox_sim_box b{};
        b.handle = 201 + static_cast<int32_t>(i);
        // Exactly eight bytes are copied, leaving out the ninth that holds the literal's
        // terminator. A full serial such as "12345678" therefore has no zero among the copied
        // bytes, while shorter ones are padded with zeros.
        std::memcpy(b.serial, cases[i].serial, 8);
        boxes.push_back(b);
    }
    if (ubox_sim_is_open())
        Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(jvm.env(), nullptr);
    ubox_sim_reset();
    ASSERT_EQ(0, ubox_sim_configure(boxes.data(), static_cast<int>(boxes.size())));
    ASSERT_EQ(0, Java_com_qmx_v_cutil_CUtil_LcStartCtiC(jvm.env(), nullptr, 1, jvm.newBytes(z("a")),
                                                        jvm.newBytes(z("")), jvm.newBytes(z(""))));
    // Box 201 + i was configured at position i, so i serves both as the channel and as the index
    // of the expected value.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(cases[i].value,
                  Java_com_qmx_v_cutil_CUtil_LcGetPciSerialNoC(jvm.env(), nullptr,
                                                               static_cast<jint>(i)))
            << "serial [" << cases[i].serial << "]";
}

TEST_F(CUtilNatives, PollersOnManyThreadsSeeWholeValues)
{
    ASSERT_EQ(0, start("101;102", z("x,y"), z(""), z("")));
    std::atomic<bool> running{true};
    std::atomic<int> bad{0};
    std::vector<std::thread> pollers;
    for (int t = 0; t < 4; ++t) {
        // ch is computed and copied when the thread is created, because t goes on changing in the
        // loop. Two pollers share each channel.
        pollers.emplace_back([&, ch = t % 2] {
            Jvm own;  // one JNIEnv per thread, as in a JVM
            jclass cls = own.defineClass("H");
            own.addField(cls, "ba1Len", "I");
            own.addField(cls, "ba1", "[B");
            while (running) {
                // A new holder per round keeps a number stored in an earlier round from being
                // mistaken for a fresh one.
                jobject h = own.newInstance(cls);
                const jint state = Java_com_qmx_v_cutil_CUtil_LcGetChStateC(own.env(), nullptr, ch);
                if (state != 0 && state != 1 && state != 2 && state != 401)
                    ++bad;
                Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(own.env(), nullptr, ch, h);
                const std::string number = own.bytesOf(own.refField(h, "ba1"));
                // Only the empty text and the two numbers raised below are whole values; a mixture
                // of both numbers counts as bad.
                if (number != "" && number != "13800138000" && number != "02087654321")
                    ++bad;
                Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC(own.env(), nullptr, ch, h);
                // The amount of digits depends on timing, so only the characters are checked. A
                // leftover caller number would also be caught, since both contain digits outside 1
                // to 4.
                if (own.bytesOf(own.refField(h, "ba1")).find_first_not_of("1234") != std::string::npos)
                    ++bad;
            }
        });
    }
    // The two numbers follow each other directly on each box, so the stored text is being replaced
    // while the pollers read it.
    for (int round = 0; round < 40; ++round) {
        for (int box = 101; box <= 102; ++box) {
            ubox_sim_raise(box, 11, 0);
            ubox_sim_raise_text(box, 21, "13800138000");
            ubox_sim_raise_text(box, 21, "02087654321");
            ubox_sim_run_line(("dtmf " + std::to_string(box) + " 1234").c_str());
            ubox_sim_raise(box, 30, 0);
        }
        ubox_sim_wait_idle(5000);
    }
    // The flag ends the polling loops, and the joins must come before the count is read and before
    // the locals captured by reference go away.
    running = false;
    for (auto &t : pollers)
        t.join();
    EXPECT_EQ(0, bad.load());
}

}  // namespace

// The natives behind CUtil's holder methods in Java: a changed text into the
// calling thread's buffer with its length and version packed in one value,
// the same bytes the holder natives store, nothing written past the text's
// terminator; nothing at all when the text is still at the version given.
TEST_F(CUtilNatives, HolderTextsReadChangedMatchesTheHolderNatives)
{
    ASSERT_EQ(0, start("101;102", z("x,y"), z(""), z("")));
    ASSERT_EQ(0, ubox_sim_raise_text(101, 21, "13800138000"));
    ASSERT_EQ(0, ubox_sim_run_line("dtmf 101 12#"));
    ASSERT_EQ(0, ubox_sim_raise_text(102, 21, "123456789012345678901234567890"));
    ASSERT_EQ(0, ubox_sim_wait_idle(5000));
    struct Case {
        jint kind, ch;
        bool refused;
    };
    // The accepted rows cover kinds 0 to 2. The refused ones use a channel that is too high, a
    // negative channel and an unknown kind.
    const Case cases[] = {{1, 0, false}, {1, 1, false}, {0, 0, false}, {0, 1, false},
                          {2, 0, false}, {1, 9, true},  {0, -1, true}, {7, 0, true}};
    constexpr jint kCapacity = 512;
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " ch " + std::to_string(c.ch));
        // The buffer is larger than the 512 bytes announced and filled with 0xAA, so a write
        // beyond the capacity shows up as well as one beyond the text.
        std::vector<unsigned char> buffer(600, 0xAA);
        const auto address = static_cast<jlong>(reinterpret_cast<std::uintptr_t>(buffer.data()));
        const jlong packed = Java_com_qmx_v_cutil_HolderTexts_readChanged(jvm.env(), nullptr, c.kind, c.ch,
                                                                          address, kCapacity, KIVO_TEXT_ANY_VERSION);
        if (c.refused) {
            EXPECT_EQ(kivo_jni::kTextFailed, packed);
            EXPECT_EQ(std::vector<unsigned char>(600, 0xAA), buffer);
            continue;
        }
        // Masking with both flags demands that the changed flag is set and the failed flag is
        // clear.
        ASSERT_EQ(kivo_jni::kTextChanged, packed & (kivo_jni::kTextChanged | kivo_jni::kTextFailed));
        // The value is made unsigned before shifting so that the flags above cannot smear down as
        // a sign. A length of 11 with version 4 has 11 in bits 32 to 47 and 4 in the low half, and
        // comes apart as exactly those two numbers.
        const auto length = static_cast<std::size_t>((static_cast<std::uint64_t>(packed) >> 32) & 0xFFFF);
        const auto version = static_cast<jint>(static_cast<std::uint32_t>(packed));
        EXPECT_EQ(0, version % 2);
        EXPECT_EQ(0, buffer[length]);
        // For an 11-byte text, bytes 0 to 11 may be written, terminator included, and the
        // remaining 588 must still hold the filler.
        for (std::size_t i = length + 1; i < buffer.size(); ++i)
            ASSERT_EQ(0xAA, buffer[i]) << "byte " << i << " written";
        jobject h = holder();
        EXPECT_EQ(0, Java_com_qmx_v_cutil_HolderTexts_intoHolder(jvm.env(), nullptr, c.kind, c.ch, h));
        EXPECT_EQ(held(h), std::string(reinterpret_cast<const char *>(buffer.data()), length));
        // Unchanged since: 0, the buffer untouched.
        std::vector<unsigned char> again(600, 0xAA);
        // Passing back the version just received gives 0 only because no event has been raised
        // since the simulator went idle.
        EXPECT_EQ(0, Java_com_qmx_v_cutil_HolderTexts_readChanged(
                         jvm.env(), nullptr, c.kind, c.ch,
                         static_cast<jlong>(reinterpret_cast<std::uintptr_t>(again.data())), kCapacity, version));
        EXPECT_EQ(std::vector<unsigned char>(600, 0xAA), again);
    }
    // This has to come before the null holder call, which leaves an exception pending on the same
    // Jvm.
    EXPECT_EQ("", jvm.pending());
    // The holder natives of CUtil and intoHolder both refuse a null holder.
    EXPECT_EQ(-1, Java_com_qmx_v_cutil_HolderTexts_intoHolder(jvm.env(), nullptr, 1, 0, nullptr));
    EXPECT_NE("", jvm.pending());
}
