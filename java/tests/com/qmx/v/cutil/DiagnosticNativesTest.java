package com.qmx.v.cutil;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentHashMap;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The diagnostic natives of CUtil: results, array effects and their printed lines. */
class DiagnosticNativesTest {
    static final String TEST_TEXT = "abcdabcd  xxxxxxxxxxxxxxxxxkdkdkdkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
            + "kkkkkkkkkkkkkkkkkkkkkk\tkdkdkkdkdkdkdkdkkdkdkdk\tkdkdkdkdkdkkkkkkkkkkkkkkkkkkkkkkkk"
            + "kkk xxxxx\tdddddddddddddddddddddddddddddddddddddddddddddddddd\t\tssssssssssssss";

    private static final String HEX = "[0-9a-f]+";

    private static void assertLines(String regex, String actual) {
        assertTrue(Pattern.compile(regex, Pattern.DOTALL).matcher(actual).matches(),
                "output was:\n" + actual);
    }

    @ParameterizedTest
    @CsvSource({"2, 3, 5", "2147483647, 1, -2147483648", "-2147483648, -1, 2147483647",
        "-1, -1, -2", "0, 0, 0", "-5, 5, 0"})
    void addWrapsAround(int a, int b, int sum) {
        assertEquals(sum, CUtil.add(a, b));
    }

    @Test
    void initEnvPrintsTheNativeTypeSizes() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "initEnv");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("JNI local machine C information.........\n"
                + "int size=4\n"
                + "long size=8\n"
                + "char size=1\n"
                + "........................................\n"
                + "result=0\n", r.out());
    }

    @Test
    void sharedIntegerStartsAtZeroAndIsSeenByOtherThreads() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "shared");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("first=0\nset=7\nother thread=7\n", r.out());
    }

    @Test
    void sharedIntegerIsNeverTornAcrossThreads() throws Exception {
        // Each writer stores values whose halves match; a torn read would mix two.
        final int writers = 4;
        final int rounds = 50_000;
        ConcurrentHashMap<Integer, Boolean> bad = new ConcurrentHashMap<>();
        List<Thread> threads = new ArrayList<>();
        for (int w = 0; w < writers; w++) {
            final int id = w + 1;
            threads.add(new Thread(() -> {
                for (int i = 0; i < rounds; i++) {
                    int half = (id << 12) | (i & 0xfff);
                    assertEquals((half << 16) | half, CUtil.set((half << 16) | half));
                }
            }));
            threads.add(new Thread(() -> {
                for (int i = 0; i < rounds; i++) {
                    int v = CUtil.get();
                    if (v != 0 && (v >>> 16) != (v & 0xffff)) {
                        bad.put(v, true);
                    }
                }
            }));
        }
        for (Thread t : threads) {
            t.start();
        }
        for (Thread t : threads) {
            t.join();
        }
        assertTrue(bad.isEmpty(), "torn values: " + bad.keySet());
        int last = CUtil.get();
        assertEquals(last >>> 16, last & 0xffff);
    }

    @Test
    void setBytes2OverwritesTheStartAndReportsTheLength() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "setBytes2");
        assertEquals(0, r.exitCode, r.err());
        assertLines("c setBytes size=7\n"
                + "c setBytes str=\\[" + HEX + "\\]\\[0\\]\n"
                + "c setBytes size=7\n"
                + "c setBytes str=\\[" + HEX + "\\]\\[" + HEX + "\\]\\[a\\]\\[abc\\]\n"
                + "result=7 array=\\[101, 102, 103, 104, 0, 121, 122\\]\n", r.out());
    }

    @Test
    void setBytes2PrintsUnterminatedAndEmptyArraysWithinBounds() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "setBytes2-unterminated");
        assertEquals(0, r.exitCode, r.err());
        assertLines("c setBytes size=2\n.*\\[q\\]\\[qr\\]\nresult=2 array=\\[101, 102\\]\n",
                r.out());
        r = ChildJvm.run("DiagMain", "setBytes2-empty");
        assertEquals(0, r.exitCode, r.err());
        assertLines("c setBytes size=0\n.*\\[\\]\\[\\]\nresult=0\n", r.out());
    }

    @Test
    void getBytesStoresTheTestText() {
        assertEquals(218, TEST_TEXT.length());
        TextHolder h = new TextHolder();
        assertEquals(0, CUtil.getBytes(h));
        assertEquals(218, h.ba1Len);
        assertArrayEquals(TEST_TEXT.getBytes(StandardCharsets.US_ASCII), h.ba1);
        BadInputTest.OwnHolder own = new BadInputTest.OwnHolder();
        assertEquals(0, CUtil.getBytes(own));
        assertEquals(218, own.ba1Len);
        assertEquals(TEST_TEXT, new String(own.ba1, StandardCharsets.US_ASCII));
    }

    @Test
    void getBytesTracesOnStandardError() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "getBytes");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("result=0 len=218 bytes=218\n", r.out());
        assertLines("here in cutil's getBytes\n"
                + "here in cutil's getBytes class1=" + HEX + "\n"
                + "here in cutil's getBytes fid_ba1Len=" + HEX + "\n"
                + "here in cutil's getBytes x=5\n"
                + "here in cutil's getBytes set len=218\n"
                + "here in cutil's getBytes fid_ba1=" + HEX + "\n", r.err());
    }

    @Test
    void getBytesStopsAtAMissingField() throws Exception {
        ChildJvm r = ChildJvm.run("DiagMain", "getBytes-nolength");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("error=NoSuchFieldError\n", r.out());
        assertLines("here in cutil's getBytes\n"
                + "here in cutil's getBytes class1=" + HEX + "\n"
                + "here in cutil's getBytes fid_ba1Len=0\n"
                + "NULL RETURNED TO fid_ba1Len\n", r.err());

        r = ChildJvm.run("DiagMain", "getBytes-nobytes");
        assertEquals(0, r.exitCode, r.err());
        assertEquals("error=NoSuchFieldError len=218\n", r.out());
        assertLines(".*here in cutil's getBytes x=3\n"
                + "here in cutil's getBytes set len=218\n"
                + "here in cutil's getBytes fid_ba1=0\n", r.err());
    }
}
