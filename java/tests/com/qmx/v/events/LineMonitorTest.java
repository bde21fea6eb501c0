package com.qmx.v.events;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qmx.demo.SimulatedDriver;
import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The listener API on the real JVM, over the simulated driver. */
class LineMonitorTest {
    static final SimulatedDriver SIM = Objects.requireNonNull(SimulatedDriver.find(),
            "no simulated driver (phonic_ubox) on jna.library.path");

    /** Every call the listener gets, as "method ch value text". */
    static final class Recorder implements LineListener {
        final BlockingQueue<String> seen = new LinkedBlockingQueue<>();

        private void note(String method, LineEvent e) {
            seen.add(method + " " + e.channel() + " " + e.value() + (e.text().isEmpty() ? "" : " " + e.text()));
        }

        @Override public void callOffered(LineEvent e) { note("offered", e); }
        @Override public void callerId(LineEvent e) { note("callerId", e); }
        @Override public void callAnswered(LineEvent e) { note("answered", e); }
        @Override public void callMissed(LineEvent e) { note("missed", e); }
        @Override public void callEnded(LineEvent e) { note("ended", e); }
        @Override public void callDialled(LineEvent e) { note("dialled", e); }
        @Override public void digit(LineEvent e) { seen.add("digit " + e.channel() + " " + (char) e.value()); }
        @Override public void boxPlugged(LineEvent e) { note("plugged", e); }
        @Override public void boxUnplugged(LineEvent e) { note("unplugged", e); }
        @Override public void boxError(LineEvent e) { note("error", e); }
        @Override public void eventsLost(LineEvent e) { note("lost", e); }

        List<String> take(int n) throws InterruptedException {
            List<String> out = new ArrayList<>();
            for (int i = 0; i < n; i++) {
                String s = seen.poll(5, TimeUnit.SECONDS);
                assertNotNull(s, "only " + out + " arrived");
                out.add(s);
            }
            return out;
        }
    }

    private LineMonitor monitor;
    private final Recorder rec = new Recorder();

    @BeforeEach
    void start() {
        if (SIM.isOpen()) {
            CUtil.LcCloseCtiC();
        }
        SIM.reset();
        SIM.configure("101;102");
        assertEquals(0, CUtil.LcStartCtiC(1, CUtil.toBytes("a,b"), CUtil.toBytes("5,6"), CUtil.toBytes("6,7")));
        monitor = LineMonitor.start(rec);
    }

    @AfterEach
    void stop() {
        monitor.close();
        CUtil.LcCloseCtiC();
    }

    static Stream<Arguments> timelines() {
        return Stream.of(
                Arguments.of("missed call keeps its number",
                        List.of("ring 101", "cid 101 13800138000", "ring 101", "ringstop 101"),
                        List.of("offered 0 1", "callerId 0 0 13800138000", "missed 0 2 13800138000")),
                Arguments.of("answered call with digits",
                        List.of("cid 102 01087654321", "ring 102", "offhook 102", "dtmf 102 5#", "onhook 102"),
                        List.of("offered 1 1 01087654321", "answered 1 1 01087654321", "digit 1 5", "digit 1 #",
                                "ended 1 " + "DURATION" + " 01087654321")),
                Arguments.of("unplugged while ringing",
                        List.of("ring 101", "unplug 101", "plug 101"),
                        List.of("offered 0 1", "missed 0 1", "unplugged 0 0", "plugged 0 0")),
                Arguments.of("box error", List.of("error 102", "audio 102 2"),
                        List.of("error 1 0", "error 1 2")));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("timelines")
    void listenerSeesTheTimeline(String name, List<String> script, List<String> expected) throws Exception {
        for (String line : script) {
            SIM.event(line);
        }
        List<String> got = rec.take(expected.size());
        for (int i = 0; i < expected.size(); i++) {
            String want = expected.get(i);
            if (want.contains("DURATION")) {
                // Real clock: the duration is whatever passed, never negative.
                String[] parts = got.get(i).split(" ");
                assertEquals(want.replace("DURATION", parts[2]), got.get(i));
                assertEquals(true, Integer.parseInt(parts[2]) >= 0);
            } else {
                assertEquals(want, got.get(i));
            }
        }
        assertEquals(null, rec.seen.poll(200, TimeUnit.MILLISECONDS), "nothing more");
    }

    @Test
    void missedNumberSurvivesWherePollingLosesIt() throws Exception {
        SIM.event("ring 101");
        SIM.event("cid 101 13912345678");
        SIM.event("ringstop 101");
        TextHolder h = new TextHolder();
        CUtil.LcGetCallerIdC(0, h);
        assertEquals("", h.text());
        assertEquals(List.of("offered 0 1", "callerId 0 0 13912345678", "missed 0 1 13912345678"), rec.take(3));
    }

    @Test
    void dialOut() throws Exception {
        SIM.event("offhook 101");
        assertEquals(0, CUtil.LcAutoDialC(0, CUtil.toBytes("10086")));
        SIM.event("onhook 101");
        List<String> got = rec.take(2);
        assertEquals("dialled 0 0 10086", got.get(0));
        assertEquals(true, got.get(1).startsWith("ended 0 ") && got.get(1).endsWith(" 10086"), got.get(1));
    }

    @Test
    void readRefusesBadArguments() {
        int[] pos = {EventStream.head()};
        int[] fields = new int[8 * 4];
        byte[] texts = new byte[32 * 4];
        assertThrows(NullPointerException.class, () -> EventStream.read(null, fields, texts, 1, 0));
        assertThrows(NullPointerException.class, () -> EventStream.read(pos, null, texts, 1, 0));
        assertThrows(NullPointerException.class, () -> EventStream.read(pos, fields, null, 1, 0));
        assertThrows(IllegalArgumentException.class, () -> EventStream.read(pos, fields, texts, 0, 0));
        assertThrows(IllegalArgumentException.class, () -> EventStream.read(pos, fields, texts, 65, 0));
        assertThrows(IllegalArgumentException.class, () -> EventStream.read(pos, fields, texts, 1, -1));
        assertThrows(IllegalArgumentException.class, () -> EventStream.read(pos, fields, texts, 5, 0));
        assertThrows(IllegalArgumentException.class, () -> EventStream.read(new int[0], fields, texts, 1, 0));
        assertEquals(0, EventStream.read(pos, fields, texts, 4, 0));
    }
}
