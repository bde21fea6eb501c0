package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.charset.StandardCharsets;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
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
