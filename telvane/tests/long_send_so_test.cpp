// Long messages through the exports of libTelvane.so, as an application
// calls them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "sim_modem.hpp"
#include "telvane.h"

namespace telvane::test {
namespace {

TEST(LongExports, Layouts) {
    // Applications are built against these layouts, so a moved field or a changed size would break
    // them without a compile error. The plan is four 32-bit fields and two tables of sixteen
    // 16-bit values, 16 + 32 + 32 = 80 bytes; the send state is seven 32-bit fields and sixteen
    // references, 28 + 64 = 92.
    EXPECT_EQ(sizeof(TelvanePlan), 80u);
    EXPECT_EQ(offsetof(TelvanePlan, encoding), 4u);
    EXPECT_EQ(offsetof(TelvanePlan, parts), 8u);
    EXPECT_EQ(offsetof(TelvanePlan, badOffset), 12u);
    EXPECT_EQ(offsetof(TelvanePlan, size), 16u);
    EXPECT_EQ(offsetof(TelvanePlan, offset), 48u);
    EXPECT_EQ(sizeof(TelvaneLongSend), 92u);
    EXPECT_EQ(offsetof(TelvaneLongSend, parts), 4u);
    EXPECT_EQ(offsetof(TelvaneLongSend, sent), 8u);
    EXPECT_EQ(offsetof(TelvaneLongSend, failedPart), 12u);
    EXPECT_EQ(offsetof(TelvaneLongSend, code), 16u);
    EXPECT_EQ(offsetof(TelvaneLongSend, error), 20u);
    EXPECT_EQ(offsetof(TelvaneLongSend, check), 24u);
    EXPECT_EQ(offsetof(TelvaneLongSend, messageRef), 28u);
}

TEST(LongExports, Plan) {
    TelvanePlan plan;
    // Filled with a pattern so that a field the call leaves unwritten shows up. The zero expected
    // in size[3] holds only if unused slots are cleared.
    std::memset(&plan, 0x55, sizeof plan);
    const std::string text(400, 'a');
    EXPECT_EQ(iPlanLongMsg(text.c_str(), &plan), 3);
    EXPECT_EQ(plan.result, TELVANE_PLAN_OK);
    EXPECT_EQ(plan.encoding, TELVANE_ENCODING_GSM7);
    EXPECT_EQ(plan.parts, 3);
    EXPECT_EQ(plan.badOffset, -1);
    EXPECT_EQ(plan.size[0], 153);
    EXPECT_EQ(plan.size[1], 153);
    // The rest after two full parts: 400 - 2 * 153 = 94.
    EXPECT_EQ(plan.size[2], 94);
    EXPECT_EQ(plan.size[3], 0);
    EXPECT_EQ(plan.offset[1], 153);
    EXPECT_EQ(plan.offset[2], 306);
    EXPECT_EQ(iPlanLongMsg("\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80", &plan), 1);
    EXPECT_EQ(plan.encoding, TELVANE_ENCODING_UCS2);
    // Sizes count units, not characters or bytes: two Chinese characters and an emoji that takes
    // two are 4 units, in 10 bytes of UTF-8.
    EXPECT_EQ(plan.size[0], 4);
    EXPECT_EQ(iPlanLongMsg("ok\xff", &plan), 0);
    EXPECT_EQ(plan.result, TELVANE_PLAN_BAD_UTF8);
    EXPECT_EQ(plan.badOffset, 2);
    EXPECT_EQ(plan.parts, 0);
    // A null text is planned like an empty one and returns 0 with a reason in the plan. A null
    // plan, tested last, leaves nowhere to put a reason and returns -1.
    EXPECT_EQ(iPlanLongMsg(nullptr, &plan), 0);
    EXPECT_EQ(plan.result, TELVANE_PLAN_EMPTY);
    // One septet more than sixteen full parts hold: 16 * 153 + 1 = 2449.
    EXPECT_EQ(iPlanLongMsg(std::string(2449, 'a').c_str(), &plan), 0);
    EXPECT_EQ(plan.result, TELVANE_PLAN_TOO_LONG);
    EXPECT_EQ(iPlanLongMsg("x", nullptr), -1);
}

TEST(LongExports, PlanFor16BitReference) {
    struct Row {
        const char *name;
        std::string text;
        std::int32_t flags;
        int parts, first, last;
    };
    // The 16-bit flag alone decides the cut: 400 = 152 + 152 + 96 with it and 153 + 153 + 94
    // without, whether or not a status report is asked for. The single message keeps all 160
    // septets, since it has no header.
    const Row rows[] = {
        {"8-bit", std::string(400, 'a'), 0, 3, 153, 94},
        {"16-bit", std::string(400, 'a'), TELVANE_LONG_REF16, 3, 152, 96},
        {"16-bit, status report too", std::string(400, 'a'), TELVANE_LONG_REF16 | TELVANE_LONG_STATUS_REPORT, 3, 152, 96},
        {"status report only", std::string(400, 'a'), TELVANE_LONG_STATUS_REPORT, 3, 153, 94},
        {"16-bit single", std::string(160, 'a'), TELVANE_LONG_REF16, 1, 160, 160},
        {"16-bit full parts", std::string(304, 'a'), TELVANE_LONG_REF16, 2, 152, 152},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TelvanePlan plan;
        std::memset(&plan, 0x55, sizeof plan);
        EXPECT_EQ(iPlanLongMsgEx(r.text.c_str(), r.flags, &plan), r.parts);
        EXPECT_EQ(plan.parts, r.parts);
        EXPECT_EQ(plan.size[0], r.first);
        // For a single part this is the same element as size[0], which is why its row gives 160
        // twice.
        EXPECT_EQ(plan.size[r.parts - 1], r.last);
        if (r.flags == 0) {
            TelvanePlan old;
            EXPECT_EQ(iPlanLongMsg(r.text.c_str(), &old), r.parts);
            // The two plans start with different contents, one patterned and one not set at all,
            // so they can be relied on to match only if both calls write the whole struct.
            EXPECT_EQ(std::memcmp(&old, &plan, sizeof plan), 0);
        }
    }
    TelvanePlan plan;
    EXPECT_EQ(iPlanLongMsgEx(std::string(16 * 152 + 1, 'a').c_str(), TELVANE_LONG_REF16, &plan), 0);
    EXPECT_EQ(plan.result, TELVANE_PLAN_TOO_LONG);
    EXPECT_EQ(iPlanLongMsgEx("x", TELVANE_LONG_REF16, nullptr), -1);
}

TEST(LongExports, SendOnAResponsivePort) {
    SimModem m;
    ASSERT_TRUE(m.running());
    void *port = hOpenComm(m.path().c_str());
    ASSERT_NE(port, nullptr);
    ModemInfo info{};
    char status[TELVANE_STATUS_SIZE] = {};
    ASSERT_EQ(bAutoInit(port, &info, 0, status), 1);

    TelvaneLongSend state;
    std::memset(&state, 0, sizeof state);
    const std::string text(200, 'L');
    // Not responsive: refused before anything is looked at.
    EXPECT_EQ(iSendLongMsg(port, text.c_str(), "13912345678", "", 0, &state), -1);
    EXPECT_EQ(state.parts, 0);
    ASSERT_EQ(bSetResponsive(port, 1), 1);
    EXPECT_EQ(iSendLongMsg(port, text.c_str(), "13912345678", "", 0, nullptr), -1);

    // The centre number is the one read by bAutoInit, and it must come out again in the smsc field
    // of each logged part.
    EXPECT_EQ(iSendLongMsg(port, text.c_str(), "13912345678", info.smscNumber, TELVANE_LONG_STATUS_REPORT, &state),
              1);
    EXPECT_EQ(state.parts, 2);
    EXPECT_EQ(state.sent, 2);
    EXPECT_EQ(state.failedPart, 0);
    EXPECT_EQ(state.code, TELVANE_DONE);
    EXPECT_GE(state.reference, 0);
    // Without the 16-bit flag the reference has to fit in one byte.
    EXPECT_LE(state.reference, 255);
    EXPECT_GE(state.messageRef[0], 0);
    EXPECT_GE(state.messageRef[1], 0);
    EXPECT_EQ(state.messageRef[2], -1);
    TelvaneResult r{};
    ASSERT_EQ(bGetResult(port, &r), 1);
    EXPECT_EQ(r.code, TELVANE_DONE);
    EXPECT_EQ(r.messageRef, state.messageRef[1]);

    auto lines = m.lines("SUBMIT mode=pdu");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &l : lines) {
        EXPECT_EQ(SimModem::field(l, "srr"), "1");
        EXPECT_EQ(SimModem::field(l, "da"), "8613912345678");
        EXPECT_EQ(SimModem::field(l, "smsc"), "+8613800100500");
    }
    // The log escapes text, but plain letters come out unchanged, so the two fields can be joined
    // without unescape. The order also shows that part 1 was sent first.
    EXPECT_EQ(SimModem::field(lines[0], "text") + SimModem::field(lines[1], "text"), text);
    EXPECT_EQ(bCloseComm(port), 1);
}

}  // namespace
}  // namespace telvane::test
