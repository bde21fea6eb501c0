package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qmx.telvane.sim.ModemSim;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Long messages through the binding: plans by the rules of the alphabets
 * (160/153 septets, 70/67 units, an escape or a surrogate pair never split),
 * sends read back by the simulated modem (one reference, parts in order,
 * each part's text), a failed part resumed without sending a part twice,
 * and bad input refused with a clear exception.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
class LongSendTest {
    private static final String NUMBER = "13912345678";
    private static final String EMOJI = "\uD83D\uDE00"; // U+1F600, two UTF-16 units

    private ModemSimFixture modem;
    private ModemPort port;

    @BeforeAll
    void start() throws Exception {
        modem = new ModemSimFixture();
        port = modem.openResponsive();
    }

    @AfterAll
    void stop() throws Exception {
        ModemSimFixture.closeBoth(port, modem);
    }

    static String times(String s, int n) {
        return s.repeat(n);
    }

    /** {name, text, encoding, part sizes}: expectations from the alphabets' rules. */
    static Stream<Arguments> plans() {
        return Stream.of(
                Arguments.of("one full 7-bit part", times("a", 160), LongMessagePlan.Encoding.GSM7, new int[] {160}),
                Arguments.of("7-bit one over", times("a", 161), LongMessagePlan.Encoding.GSM7, new int[] {153, 8}),
                Arguments.of("escapes fill one part", times("€", 80), LongMessagePlan.Encoding.GSM7, new int[] {160}),
                // 153 septets cannot end inside an escape: 76 euros (152), then 5 (10)
                Arguments.of("escape kept whole", times("€", 81), LongMessagePlan.Encoding.GSM7,
                        new int[] {152, 10}),
                Arguments.of("one full UCS-2 part", times("你", 70), LongMessagePlan.Encoding.UCS2, new int[] {70}),
                Arguments.of("UCS-2 one over", times("你", 71), LongMessagePlan.Encoding.UCS2, new int[] {67, 4}),
                // 66 units, then the emoji's two would make 68 > 67
                Arguments.of("surrogate pair kept whole", times("你", 66) + EMOJI + times("好", 10),
                        LongMessagePlan.Encoding.UCS2, new int[] {66, 12}),
                Arguments.of("16 full parts", times("a", 16 * 153), LongMessagePlan.Encoding.GSM7, sixteen(153)));
    }

    private static int[] sixteen(int size) {
        int[] s = new int[16];
        Arrays.fill(s, size);
        return s;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("plans")
    void planFollowsTheAlphabetsRules(String name, String text, LongMessagePlan.Encoding encoding, int[] sizes) {
        LongMessagePlan plan = Telvane.plan(text);
        assertTrue(plan.ok(), plan.toString());
        assertEquals(encoding, plan.encoding());
        assertArrayEquals(sizes, plan.partSizes());
        assertEquals(sizes.length, plan.parts());
        assertEquals(text, String.join("", plan.partTexts()));
        assertEquals(0, plan.partStarts()[0]);
        for (String part : plan.partTexts()) {
            assertFalse(Character.isLowSurrogate(part.charAt(0)), "a part begins inside a surrogate pair");
        }
    }

    /** {name, text, outcome}: texts the library will not send. */
    static Stream<Arguments> refusedPlans() {
        return Stream.of(Arguments.of("empty", "", LongMessagePlan.Outcome.EMPTY),
                Arguments.of("17 parts of 7-bit", times("a", 16 * 153 + 1), LongMessagePlan.Outcome.TOO_LONG),
                Arguments.of("17 parts of UCS-2", times("你", 16 * 67 + 1), LongMessagePlan.Outcome.TOO_LONG));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusedPlans")
    void refusedPlansSayWhy(String name, String text, LongMessagePlan.Outcome outcome) throws Exception {
        LongMessagePlan plan = Telvane.plan(text);
        assertEquals(outcome, plan.outcome());
        assertFalse(plan.ok());
        assertEquals(0, plan.parts());
        int before = modem.lines("RX AT+CMGS").size();
        assertThrows(IllegalArgumentException.class, () -> port.sendLong(NUMBER, text, false));
        assertEquals(before, modem.lines("RX AT+CMGS").size(), "a refused text reached the modem");
    }

    /** {name, text}: strings with no UTF-8 form the library could be given whole. */
    static Stream<Arguments> badTexts() {
        return Stream.of(Arguments.of("NUL character", "ab\0cd"), Arguments.of("lone high surrogate", "ab\uD83D"),
                Arguments.of("lone low surrogate", "\uDE00ab"), Arguments.of("swapped pair", "\uDE00\uD83D"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badTexts")
    void badTextsAreRefusedBeforeTheLibrary(String name, String text) {
        assertThrows(IllegalArgumentException.class, () -> Telvane.plan(text));
        assertThrows(IllegalArgumentException.class, () -> port.sendLong(NUMBER, text, false));
    }

    @Test
    void nullArgumentsAreRefused() {
        assertThrows(NullPointerException.class, () -> Telvane.plan(null));
        assertThrows(NullPointerException.class, () -> port.sendLong(null, "hi", false));
        assertThrows(NullPointerException.class, () -> port.sendLong(NUMBER, null, false));
        assertThrows(NullPointerException.class, () -> port.sendLong(NUMBER, "hi", null, false));
        assertThrows(NullPointerException.class, () -> port.resume(null));
    }

    @Test
    void numberRefusedByTheLibrarySendsNothing() throws Exception {
        int before = modem.lines("RX AT+CMGS").size();
        LongSendResult r = port.sendLong("139ab", times("a", 200), false);
        assertFalse(r.done());
        assertEquals(ResultCode.REFUSED, r.code());
        assertEquals(0, r.parts());
        assertEquals(0, r.sent());
        assertEquals(-1, r.reference());
        assertEquals(before, modem.lines("RX AT+CMGS").size());
    }

    /** SUBMIT lines of the modem's log after the first skip of them. */
    private List<String> submits(int skip) throws Exception {
        return modem.linesAfter("SUBMIT mode=pdu", skip);
    }

    /** The iei=00 header element of each SUBMIT after skip, as "ref parts part". */
    private List<String> concatHeaders(int skip) throws Exception {
        List<String> out = new ArrayList<>();
        for (String l : modem.linesAfter("SUBMIT-UDH iei=00", skip)) {
            out.add(ModemSim.field(l, "ref") + " " + ModemSim.field(l, "parts") + " " + ModemSim.field(l, "part"));
        }
        return out;
    }

    @Test
    void chineseWithEmojiGoesOutAsOneSetTheModemReadsBack() throws Exception {
        String text = times("长短信测试。", 20) + EMOJI + "完";
        LongMessagePlan plan = Telvane.plan(text);
        int skipSubmits = modem.lines("SUBMIT mode=pdu").size();
        int skipHeaders = modem.lines("SUBMIT-UDH iei=00").size();

        LongSendResult r = port.sendLong(NUMBER, text, true);

        assertTrue(r.done(), r.toString());
        assertEquals(ResultCode.DONE, r.code());
        assertEquals(plan.parts(), r.parts());
        assertEquals(plan.parts(), r.sent());
        assertEquals(0, r.failedPart());
        List<String> lines = submits(skipSubmits);
        assertEquals(plan.parts(), lines.size());
        StringBuilder read = new StringBuilder();
        int[] refs = r.messageRefs();
        for (int i = 0; i < lines.size(); i++) {
            String l = lines.get(i);
            assertEquals("ucs2", ModemSim.field(l, "coding"));
            assertEquals("1", ModemSim.field(l, "srr"), "status report asked");
            assertEquals(Integer.toString(refs[i]), ModemSim.field(l, "mr"), "part " + (i + 1) + "'s reference");
            read.append(ModemSim.field(l, "text"));
        }
        assertEquals(text, read.toString());
        List<String> headers = concatHeaders(skipHeaders);
        assertEquals(plan.parts(), headers.size());
        for (int i = 0; i < headers.size(); i++) {
            assertEquals(r.reference() + " " + plan.parts() + " " + (i + 1), headers.get(i));
        }
    }

    @Test
    void failedPartIsResumedWithoutSendingAnyPartTwice() throws Exception {
        String text = times("Resume me, part by part. ", 14); // 350 septets: 3 parts
        assertEquals(3, Telvane.plan(text).parts());
        int skipSubmits = modem.lines("SUBMIT mode=pdu").size();
        int skipHeaders = modem.lines("SUBMIT-UDH iei=00").size();
        modem.control("fault match=SUBMIT skip=1 times=1 error 500");

        LongSendResult first = port.sendLong(NUMBER, text, false);

        assertFalse(first.done());
        assertEquals(3, first.parts());
        assertEquals(1, first.sent());
        assertEquals(2, first.failedPart());
        assertEquals(ResultCode.CMS_ERROR, first.code());
        assertEquals(500, first.error());
        int[] firstRefs = first.messageRefs();
        assertTrue(firstRefs[0] >= 0);
        assertEquals(-1, firstRefs[1]);
        assertEquals(-1, firstRefs[2]);

        LongSendResult second = port.resume(first);

        assertTrue(second.done(), second.toString());
        assertEquals(3, second.sent());
        assertEquals(first.reference(), second.reference());
        assertEquals(firstRefs[0], second.messageRefs()[0]);
        // The older result shares the progress: resuming it sends nothing more.
        LongSendResult third = port.resume(first);
        assertTrue(third.done());
        assertArrayEquals(second.messageRefs(), third.messageRefs());

        List<String> lines = submits(skipSubmits);
        assertEquals(3, lines.size(), "parts at the modem: " + lines);
        StringBuilder read = new StringBuilder();
        for (String l : lines) {
            assertEquals("0", ModemSim.field(l, "srr"));
            read.append(ModemSim.field(l, "text"));
        }
        assertEquals(text, read.toString());
        String ref = Integer.toString(first.reference());
        assertEquals(List.of(ref + " 3 1", ref + " 3 2", ref + " 3 3"), concatHeaders(skipHeaders));
    }

    @Test
    void sixteenBitReferenceCutsAndCarriesElement08() throws Exception {
        String text = times("b", 200);
        assertArrayEquals(new int[] {152, 48}, Telvane.plan(text, true).partSizes());
        int skipHeaders = modem.lines("SUBMIT-UDH iei=08").size();

        LongSendResult r = port.sendLong(NUMBER, text, "", false, true);

        assertTrue(r.done(), r.toString());
        assertTrue(r.reference16());
        String ref = Integer.toString(r.reference());
        List<String> headers = new ArrayList<>();
        for (String l : modem.linesAfter("SUBMIT-UDH iei=08", skipHeaders)) {
            headers.add(ModemSim.field(l, "ref") + " " + ModemSim.field(l, "parts") + " " + ModemSim.field(l, "part"));
        }
        assertEquals(List.of(ref + " 2 1", ref + " 2 2"), headers);
    }

    @Test
    void aPortNotResponsiveIsRefused() throws Exception {
        try (ModemSimFixture other = new ModemSimFixture(); ModemPort plain = Telvane.open(other.terminal)) {
            assertThrows(IllegalStateException.class, () -> plain.sendLong(NUMBER, "hello", false));
            assertTrue(other.lines("RX AT+CMGS").isEmpty());
        }
    }

    @Test
    void nativeLayouts() {
        assertEquals(TelvaneLibrary.TelvanePlan.SIZE, new TelvaneLibrary.TelvanePlan().size());
        assertEquals(TelvaneLibrary.TelvaneLongSend.SIZE, new TelvaneLibrary.TelvaneLongSend().size());
    }
}
