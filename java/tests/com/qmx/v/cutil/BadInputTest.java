package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;

/** Null references, unterminated texts and holders of the wrong shape. */
class BadInputTest {
    /** Holder lacking ba1Len. */
    static class NoLength {
        public byte[] ba1;
    }

    /** Holder lacking ba1. */
    static class NoBytes {
        public int ba1Len = 77;
    }

    /** Holder whose ba1 has the wrong type. */
    static class WrongType {
        public int ba1Len = 77;
        public int ba1 = 5;
    }

    /** Holder fields inherited from the application's holder class. */
    static class Derived extends TextHolder {
        public int extra;
    }

    /** An unrelated class declaring the two fields works as a holder too. */
    static class OwnHolder {
        public int ba1Len = -1;
        public byte[] ba1 = {1, 2, 3};
    }

    @BeforeAll
    static void startEngine() {
        EngineFixture.startTwoBoxes();
        SIM.event("cid 101 02012345678");
    }

    @AfterAll
    static void closeEngine() {
        EngineFixture.close();
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    @Test
    void nullArraysThrowAndReachNothing() {
        int dials = SIM.record(101).dial_count;
        int recordings = SIM.record(101).rec_start_count;
        List<Executable> calls = List.of(
            () -> CUtil.LcAutoDialC(0, null),
            () -> CUtil.LcRecToFileC(0, null, 7, 0, 0, 0, 0, 0, 0, 0),
            () -> CUtil.LcGetDtmfStrC(0, null),
            () -> CUtil.LcGetCallerIdC(0, null),
            () -> CUtil.LcGetLastErrMsgC(null),
            () -> CUtil.getBytes(null),
            () -> CUtil.setBytes2(null));
        for (Executable call : calls) {
            assertThrows(NullPointerException.class, call);
        }
        assertEquals(dials, SIM.record(101).dial_count);
        assertEquals(recordings, SIM.record(101).rec_start_count);
    }

    @Test
    void nullStartListThrowsWithoutOpeningTheDriver() {
        byte[] a = CUtil.toBytes("a");
        List<Executable> calls = List.of(
            () -> CUtil.LcStartCtiC(0, null, a, a),
            () -> CUtil.LcStartCtiC(0, a, null, a),
            () -> CUtil.LcStartCtiC(0, a, a, null));
        try {
            EngineFixture.prepare("101");
            for (Executable call : calls) {
                assertThrows(NullPointerException.class, call);
                assertFalse(SIM.isOpen());
            }
        } finally {
            startEngine();
        }
    }

    @Test
    void unterminatedTextsAreCopiedAndTerminated() {
        byte[][] numbers = {ascii("555"), ascii("1234567890123456789012345"), new byte[0]};
        StringBuilder dialled = new StringBuilder(SIM.record(102).dialledText());
        for (byte[] number : numbers) {
            byte[] before = number.clone();
            assertEquals(0, CUtil.LcAutoDialC(1, number));
            assertArrayEquals(before, number, "the Java array is never written");
            dialled.append(new String(number, StandardCharsets.US_ASCII));
            assertEquals(dialled.toString(), SIM.record(102).dialledText());
        }
    }

    @Test
    void oversizedTextsNeitherCrashNorComeBackChanged(@TempDir Path dir) {
        // Far beyond every fixed buffer below the bridge, with and without a zero byte.
        List<byte[]> texts = new ArrayList<>();
        for (int size : new int[] {255, 256, 257, 4096, 70000}) {
            byte[] plain = new byte[size];
            Arrays.fill(plain, (byte) '7');
            texts.add(plain);
            texts.add(Arrays.copyOf(plain, size + 1));
        }
        for (byte[] text : texts) {
            byte[] before = text.clone();
            EngineFixture.prepare("101;102");
            int verdict = CUtil.LcStartCtiC(0, text, text, text);
            assertTrue(verdict == 0 || verdict == -1, "start verdict " + verdict);
            assertArrayEquals(before, text);
        }
        // Dialling and recording on a started line reach the driver with them.
        startEngine();
        int dials = SIM.record(101).dial_count;
        int recordings = SIM.record(101).rec_start_count;
        byte[] prefix = dir.resolve("long-").toString().getBytes(StandardCharsets.US_ASCII);
        for (byte[] text : texts) {
            byte[] before = text.clone();
            CUtil.LcAutoDialC(0, text);
            assertArrayEquals(before, text);
            byte[] path = Arrays.copyOf(prefix, prefix.length + text.length);
            System.arraycopy(text, 0, path, prefix.length, text.length);
            byte[] pathBefore = path.clone();
            CUtil.LcRecToFileC(0, path, 7, 0, 0, 0, 0, 0, 0, 0);
            CUtil.LcStopRecToFileC(0);
            assertArrayEquals(pathBefore, path);
        }
        assertEquals(dials + texts.size(), SIM.record(101).dial_count);
        assertEquals(recordings + texts.size(), SIM.record(101).rec_start_count);
        TextHolder h = new TextHolder();
        assertEquals(0, CUtil.LcGetCallerIdC(0, h));
        assertEquals("02012345678", h.text());
    }

    @Test
    void holderLackingLengthFieldIsLeftUnchanged() {
        NoLength h = new NoLength();
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetCallerIdC(0, h));
        assertNull(h.ba1);
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetDtmfStrC(0, h));
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetLastErrMsgC(h));
        assertNull(h.ba1);
    }

    @Test
    void holderLackingTextFieldIsLeftUnchanged() {
        NoBytes h = new NoBytes();
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetCallerIdC(0, h));
        assertEquals(77, h.ba1Len);
        WrongType w = new WrongType();
        assertThrows(NoSuchFieldError.class, () -> CUtil.LcGetDtmfStrC(0, w));
        assertEquals(77, w.ba1Len);
        assertEquals(5, w.ba1);
    }

    @Test
    void anyClassWithBothFieldsIsAHolder() {
        Derived d = new Derived();
        assertEquals(0, CUtil.LcGetCallerIdC(0, d));
        assertEquals("02012345678", d.text());
        assertEquals(11, d.ba1Len);
        OwnHolder o = new OwnHolder();
        assertEquals(0, CUtil.LcGetCallerIdC(0, o));
        assertArrayEquals(ascii("02012345678"), o.ba1);
        assertEquals(11, o.ba1Len);
    }

    @Test
    void outOfRangeChannelsAreAnsweredByTheEngine() {
        TextHolder h = new TextHolder();
        for (int ch : new int[] {-1, 8, 1000, Integer.MIN_VALUE}) {
            assertEquals(CUtil.STATE_NO_DEVICE, CUtil.LcGetChStateC(ch));
            CUtil.LcGetCallerIdC(ch, h);
            assertEquals(0, h.ba1Len);
            CUtil.LcGetDtmfStrC(ch, h);
            assertEquals(0, h.ba1Len);
            CUtil.LcGetPciSerialNoC(ch);
            assertEquals(-100, CUtil.LcAutoDialC(ch, CUtil.toBytes("1")));
        }
    }

    @Test
    void shortArraysForSetBytes2AreWrittenOnlyWhereTheyReach() {
        byte[][] arrays = {new byte[0], {'1'}, {'1', '2', '3'}, {'1', '2', '3', '4'},
            {'1', '2', '3', '4', '5'}, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}};
        byte[][] expected = {new byte[0], {'e'}, {'e', 'f', 'g'}, {'e', 'f', 'g', 'h'},
            {'e', 'f', 'g', 'h', 0}, {'e', 'f', 'g', 'h', 0, '6', '7', '8', '9', '0'}};
        for (int i = 0; i < arrays.length; i++) {
            assertEquals(arrays[i].length, CUtil.setBytes2(arrays[i]));
            assertArrayEquals(expected[i], arrays[i], "array of " + arrays[i].length);
        }
    }
}
