package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * What a holder shows after each holder method, whatever its class and
 * whatever it held before, and that an array once handed out never changes.
 */
class HolderContentTest {
    /** The holder fields reached through reflection, for any holder class. */
    static final class View {
        final Object holder;
        final Class<?> owner;

        View(Object holder, Class<?> owner) {
            this.holder = holder;
            this.owner = owner;
        }

        int len() throws ReflectiveOperationException {
            return owner.getDeclaredField("ba1Len").getInt(holder);
        }

        byte[] bytes() throws ReflectiveOperationException {
            return (byte[]) owner.getDeclaredField("ba1").get(holder);
        }

        void set(int len, byte[] bytes) throws ReflectiveOperationException {
            owner.getDeclaredField("ba1Len").setInt(holder, len);
            owner.getDeclaredField("ba1").set(holder, bytes);
        }
    }

    /** A subclass declaring the two fields again: its own are the holder's. */
    static class Shadowing extends TextHolder {
        public int ba1Len;
        public byte[] ba1;
    }

    /** One holder method on line 0. */
    interface Fetch {
        int into(Object holder);
    }

    /** Holder classes, each with the class whose fields the holder methods fill. */
    static Stream<Object[]> holders() {
        Supplier<View> plain = () -> new View(new TextHolder(), TextHolder.class);
        Supplier<View> derived = () -> new View(new BadInputTest.Derived(), TextHolder.class);
        Supplier<View> own = () -> new View(new BadInputTest.OwnHolder(), BadInputTest.OwnHolder.class);
        Supplier<View> shadowing = () -> new View(new Shadowing(), Shadowing.class);
        return Stream.of(new Object[] {"TextHolder", plain}, new Object[] {"subclass", derived},
                new Object[] {"own class", own}, new Object[] {"shadowing subclass", shadowing});
    }

    private static final Fetch CALLER = h -> CUtil.LcGetCallerIdC(0, h);

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    private static void assertShows(View v, String text) throws ReflectiveOperationException {
        assertEquals(text.length(), v.len());
        assertArrayEquals(ascii(text), v.bytes());
    }

    @BeforeAll
    static void startEngine() {
        EngineFixture.startTwoBoxes();
    }

    @AfterAll
    static void closeEngine() {
        EngineFixture.close();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("holders")
    void aKeptArrayNeverChanges(String name, Supplier<View> make) throws Exception {
        View v = make.get();
        SIM.event("cid 101 13800138000");
        assertEquals(0, CALLER.into(v.holder));
        assertShows(v, "13800138000");
        byte[] kept = v.bytes();

        // Another number of the same length: a new array, the kept one as it was.
        SIM.event("cid 101 02087654321");
        assertEquals(0, CALLER.into(v.holder));
        assertShows(v, "02087654321");
        assertNotSame(kept, v.bytes());
        assertArrayEquals(ascii("13800138000"), kept);

        // The application wrote into the array it holds: the next call shows
        // the text again in a fresh array and leaves the application's bytes.
        byte[] scribbled = v.bytes();
        scribbled[0] = 'X';
        assertEquals(0, CALLER.into(v.holder));
        assertShows(v, "02087654321");
        assertNotSame(scribbled, v.bytes());
        assertEquals('X', scribbled[0]);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("holders")
    void whatTheHolderHeldBeforeDoesNotMatter(String name, Supplier<View> make) throws Exception {
        SIM.event("cid 101 13800138000");
        byte[] sameLengthOther = ascii("99999999999");
        byte[] longer = ascii("138001380001");
        byte[][] before = {null, new byte[0], sameLengthOther, longer, ascii("13800138000")};
        int[] lengths = {-5, 0, 3, 11, 400};
        for (byte[] b : before) {
            for (int len : lengths) {
                View v = make.get();
                byte[] copy = b == null ? null : b.clone();
                v.set(len, b);
                assertEquals(0, CALLER.into(v.holder));
                assertShows(v, "13800138000");
                if (b != null) {
                    assertArrayEquals(copy, b, "an array in the holder is never written to");
                }
            }
        }
    }

    private static final Fetch DIGITS = h -> CUtil.LcGetDtmfStrC(0, h);

    /**
     * Texts of line 0 in turn: each step its events (";" between them; "clear":
     * the digits cleared) and the text then shown. A caller number only
     * overwrites the bytes it has, so a shorter one follows a call ended.
     */
    static Stream<Arguments> textsInTurn() {
        return Stream.of(
            Arguments.of("caller number longer, shorter, longest", CALLER, new String[][] {
                {"cid 101 13800138000", "13800138000"},
                {"offhook 101;onhook 101;cid 101 12345", "12345"},
                {"cid 101 123456789012345678901234", "123456789012345678901234"},
                {"offhook 101;onhook 101;cid 101 1234567", "1234567"},
                {"offhook 101;onhook 101", ""}}),
            Arguments.of("the same number twice, then another", CALLER, new String[][] {
                {"cid 101 13800138000", "13800138000"}, {"", "13800138000"},
                {"cid 101 13800138001", "13800138001"}, {"", "13800138001"}}),
            Arguments.of("digits growing, cleared, again", DIGITS, new String[][] {
                {"clear", ""}, {"", ""}, {"dtmf 101 1", "1"}, {"dtmf 101 23456789", "123456789"},
                {"", "123456789"}, {"clear", ""}, {"dtmf 101 *", "*"}}));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("textsInTurn")
    void textsInTurnAreShownWholeAndKeptArraysStay(String name, Fetch fetch, String[][] steps)
            throws Exception {
        for (Object[] row : (Iterable<Object[]>) holders()::iterator) {
            @SuppressWarnings("unchecked")
            View v = ((Supplier<View>) row[1]).get();
            String what = name + ", " + row[0];
            List<byte[]> kept = new ArrayList<>();
            List<String> keptTexts = new ArrayList<>();
            String previous = null;
            for (String[] step : steps) {
                if (step[0].equals("clear")) {
                    assertEquals(0, CUtil.LcClearRxDtmfBufC(0));
                } else if (!step[0].isEmpty()) {
                    for (String event : step[0].split(";")) {
                        SIM.event(event);
                    }
                }
                assertEquals(0, fetch.into(v.holder), what);
                assertShows(v, step[1]);
                byte[] now = v.bytes();
                if (!kept.isEmpty()) {
                    byte[] before = kept.get(kept.size() - 1);
                    if (!step[1].equals(previous)) {
                        assertNotSame(before, now, what + ": another text, another array");
                    } else if (v.holder.getClass() == TextHolder.class) {
                        assertSame(before, now, what + ": the same text keeps its array");
                    }
                }
                kept.add(now);
                keptTexts.add(step[1]);
                previous = step[1];
            }
            for (int i = 0; i < kept.size(); i++) {
                assertArrayEquals(ascii(keptTexts.get(i)), kept.get(i), what + ": array of step " + i);
            }
        }
    }

    @Test
    void threadsPollingAtOnceEachSeeTheirOwnLine() throws Exception {
        SIM.event("cid 101 13800138000");
        SIM.event("cid 102 020876543219876");
        byte[][] numbers = {ascii("13800138000"), ascii("020876543219876")};
        TextHolder shared = new TextHolder();
        AtomicReference<String> failure = new AtomicReference<>();
        Thread[] threads = new Thread[4];
        for (int t = 0; t < threads.length; t++) {
            final int ch = t % 2;
            threads[t] = new Thread(() -> {
                TextHolder own = new TextHolder();
                for (int i = 0; i < 20000 && failure.get() == null; i++) {
                    CUtil.LcGetCallerIdC(ch, own);
                    if (own.ba1Len != numbers[ch].length || !Arrays.equals(numbers[ch], own.ba1)) {
                        failure.compareAndSet(null, "line " + ch + " showed " + own.text());
                    }
                    CUtil.LcGetCallerIdC(ch, shared);
                }
            });
        }
        for (Thread t : threads) {
            t.start();
        }
        for (Thread t : threads) {
            t.join();
        }
        assertNull(failure.get());
        byte[] last = shared.ba1;
        assertTrue(Arrays.equals(numbers[0], last) || Arrays.equals(numbers[1], last),
                "the shared holder shows one of the numbers: " + shared.text());
    }

    /**
     * One holder through every line and kind in turn, most texts unchanged
     * since this thread last read them: each call shows its own text, not
     * the one the holder held from the call before. Another thread reading
     * and the texts changing in between change nothing of that.
     */
    @Test
    void oneHolderThroughLinesAndKindsShowsEachText() throws Exception {
        SIM.event("cid 101 13800138000");
        SIM.event("cid 102 02087654321");
        assertEquals(0, CUtil.LcClearRxDtmfBufC(0));
        SIM.event("dtmf 101 12#");
        TextHolder h = new TextHolder();
        Object[][] calls = {
            {CALLER, 0, "13800138000"}, {CALLER, 1, "02087654321"}, {DIGITS, 0, "12#"},
            {CALLER, 0, "13800138000"}, {LAST_ERR, 0, EngineFixture.lastError()},
            {CALLER, 1, "02087654321"}, {DIGITS, 0, "12#"}, {CALLER, 0, "13800138000"}};
        for (int round = 0; round < 3; round++) {
            for (Object[] call : calls) {
                Fetch fetch = (Fetch) call[0];
                int ch = (Integer) call[1];
                String what = "round " + round + ", line " + ch + ", " + call[2];
                assertEquals(0, fetch == LAST_ERR ? fetch.into(h) : into(fetch, ch, h), what);
                assertEquals(call[2], h.text(), what);
                assertEquals(((String) call[2]).length(), h.ba1Len, what);
            }
            if (round == 0) {
                Thread other = new Thread(() -> {
                    TextHolder own = new TextHolder();
                    CUtil.LcGetCallerIdC(0, own);
                    CUtil.LcGetDtmfStrC(0, own);
                });
                other.start();
                other.join();
            } else {
                SIM.event("dtmf 101 4");
                SIM.event("cid 102 02087654329");
                calls[2][2] = calls[6][2] = "12#4";
                calls[1][2] = calls[5][2] = "02087654329";
            }
        }
    }

    private static final Fetch LAST_ERR = CUtil::LcGetLastErrMsgC;

    private static int into(Fetch fetch, int ch, Object holder) {
        return fetch == CALLER ? CUtil.LcGetCallerIdC(ch, holder) : CUtil.LcGetDtmfStrC(ch, holder);
    }

    @Test
    void theSameTextMayKeepItsArray() throws Exception {
        // Identity is the one difference from a fresh array each call: an
        // equal array may stay. Its bytes are what a new one would hold.
        SIM.event("cid 101 13800138000");
        TextHolder h = new TextHolder();
        CUtil.LcGetCallerIdC(0, h);
        byte[] first = h.ba1;
        h.ba1Len = 3;
        CUtil.LcGetCallerIdC(0, h);
        assertEquals(11, h.ba1Len);
        assertArrayEquals(ascii("13800138000"), h.ba1);
        assertArrayEquals(ascii("13800138000"), first);
        assertSame(first, h.ba1);
    }

    @Test
    void everyHolderMethodFillsEveryHolderClassAlike() throws Exception {
        SIM.event("cid 102 13912345678");
        SIM.event("dtmf 102 4567#");
        Fetch[] fetches = {h -> CUtil.LcGetCallerIdC(1, h), h -> CUtil.LcGetDtmfStrC(1, h),
            CUtil::LcGetLastErrMsgC, h -> CUtil.LcGetCallerIdC(9, h), h -> CUtil.LcGetDtmfStrC(-1, h)};
        for (Fetch f : fetches) {
            View reference = new View(new BadInputTest.OwnHolder(), BadInputTest.OwnHolder.class);
            int expected = f.into(reference.holder);
            for (Object[] row : (Iterable<Object[]>) holders()::iterator) {
                @SuppressWarnings("unchecked")
                View v = ((Supplier<View>) row[1]).get();
                assertEquals(expected, f.into(v.holder), (String) row[0]);
                assertEquals(reference.len(), v.len(), (String) row[0]);
                assertArrayEquals(reference.bytes(), v.bytes(), (String) row[0]);
            }
        }
        TextHolder h = new TextHolder();
        assertEquals(0, CUtil.LcGetDtmfStrC(1, h));
        assertEquals("4567#", h.text());
    }

    @Test
    void aShadowingSubclassLeavesTheInheritedFields() {
        SIM.event("cid 101 13800138000");
        Shadowing s = new Shadowing();
        CUtil.LcGetCallerIdC(0, s);
        assertEquals(11, s.ba1Len);
        assertEquals(0, ((TextHolder) s).ba1Len);
        assertNull(((TextHolder) s).ba1);
    }

    @Test
    void nullAndMissingFieldsFailAsBefore() {
        NullPointerException e = assertThrows(NullPointerException.class, () -> CUtil.LcGetCallerIdC(0, null));
        assertEquals("holder", e.getMessage());
        assertThrows(NullPointerException.class, () -> CUtil.LcGetDtmfStrC(0, null));
        assertThrows(NullPointerException.class, () -> CUtil.LcGetLastErrMsgC(null));
        BadInputTest.NoBytes h = new BadInputTest.NoBytes();
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetCallerIdC(0, h));
        assertEquals(77, h.ba1Len, "a holder lacking a field is left as it was");
    }
}
