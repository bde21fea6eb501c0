package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qmx.telvane.sim.ModemSim;
import com.sun.jna.Pointer;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Optional;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * Responsive mode through the binding, against the simulated modem in PDU
 * format: typed results, notices taken by waitNotice and by a listener on a
 * thread of its own while other threads hold dialogues, the listener's end.
 * One modem and one responsive port for the class; the tests that close or
 * lose their line start a modem of their own.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class ResponsiveModeTest {
    private static final String NIHAO = "你好";
    private static final String NUMBER = "13912345678";

    private ModemSimFixture modem;
    private ModemPort port;
    private ModemInfo info;

    @BeforeAll
    void start() throws Exception {
        modem = new ModemSimFixture();
        port = Telvane.open(modem.terminal);
        port.setResponsive(true);
        port.setTimeouts(3000, 15000);
        info = port.autoInit(MessageFormat.PDU);
    }

    @AfterAll
    void stop() throws Exception {
        ModemSimFixture.closeBoth(port, modem);
    }

    @Test
    @Order(1)
    void nativeLayouts() {
        assertEquals(TelvaneLibrary.TelvaneResult.SIZE, new TelvaneLibrary.TelvaneResult().size());
        assertEquals(36, TelvaneLibrary.TelvaneResult.SIZE);
        assertEquals(TelvaneLibrary.TelvaneCounters.SIZE, new TelvaneLibrary.TelvaneCounters().size());
        assertEquals(20, TelvaneLibrary.TelvaneCounters.SIZE);
        assertEquals(TelvaneLibrary.TelvaneNotice.SIZE, new TelvaneLibrary.TelvaneNotice().size());
        assertEquals(480, TelvaneLibrary.TelvaneNotice.SIZE);
    }

    @Test
    @Order(2)
    void noticeFieldsAtTheirOffsets() {
        TelvaneLibrary.TelvaneNotice n = new TelvaneLibrary.TelvaneNotice();
        Pointer p = n.getPointer();
        p.setInt(0, 3);
        p.setInt(4, -1);
        p.write(8, bytes("SM"), 0, 2);
        p.write(16, bytes("+CDS: 25"), 0, 8);
        p.write(80, bytes("0891683108100005F0"), 0, 18);
        p.setByte(80 + 399, (byte) 'X'); // the last byte of the PDU field
        n.read();
        Notice notice = Notice.of(n);
        assertEquals(NoticeKind.REPORT_PDU, notice.kind());
        assertEquals(-1, notice.index());
        assertEquals("SM", notice.storage());
        assertEquals("+CDS: 25", notice.header());
        assertEquals("0891683108100005F0", notice.pdu());
        assertEquals('X', n.pdu[399]);
    }

    @Test
    @Order(3)
    void resultFieldsAtTheirOffsets() {
        TelvaneLibrary.TelvaneResult r = new TelvaneLibrary.TelvaneResult();
        Pointer p = r.getPointer();
        p.setInt(0, 1);
        p.setInt(4, 321);
        p.setInt(8, 17);
        p.write(12, bytes("AT+CMGS=19"), 0, 10);
        p.setByte(12 + 23, (byte) 'Y');
        r.read();
        Result result = Result.of(r);
        assertEquals(ResultCode.CMS_ERROR, result.code());
        assertEquals(321, result.error());
        assertEquals(17, result.messageRef());
        assertEquals("AT+CMGS=19", result.command());
        assertEquals('Y', r.command[23]);

        TelvaneLibrary.TelvaneCounters c = new TelvaneLibrary.TelvaneCounters();
        for (int i = 0; i < 5; i++) {
            c.getPointer().setInt(4L * i, i + 1);
        }
        c.getPointer().setInt(16, -1);
        c.read();
        Counters counters = Counters.of(c);
        assertEquals(1, counters.resetsHandled());
        assertEquals(2, counters.noticesQueued());
        assertEquals(3, counters.noticesDropped());
        assertEquals(4, counters.noticesIgnored());
        assertEquals(0xFFFFFFFFL, counters.simBusyRetries()); // unsigned
    }

    @Test
    @Order(4)
    void codesMatchTheLibrary() {
        for (int i = 0; i < ResultCode.values().length; i++) {
            assertEquals(i, ResultCode.values()[i].value());
            assertEquals(ResultCode.values()[i], ResultCode.of(i));
        }
        assertEquals(null, ResultCode.of(99));
        for (int i = 1; i <= NoticeKind.values().length; i++) {
            assertEquals(i, NoticeKind.of(i).value());
        }
        assertEquals(null, NoticeKind.of(0));
    }

    @Test
    @Order(5)
    void initialisationAsksForNoticesAndEndsDone() throws Exception {
        assertTrue(port.isResponsive());
        assertEquals("8613800100500", info.smscNumber());
        Result r = port.lastResult();
        assertEquals(ResultCode.DONE, r.code(), r.toString());
        assertTrue(r.done());
        assertEquals(-1, r.error());
        assertEquals("AT+CNMI=2,1,0,2,0", r.command());
        assertEquals(1, modem.lines("RX AT+CNMI=2,1,0,2,0").size());
    }

    @Test
    @Order(6)
    void sendEndsDoneWithTheMessageReference() throws Exception {
        int before = modem.lines("SUBMIT ").size();
        SendResult s = port.sendMessage(NUMBER, NIHAO, info.smscNumber());
        assertTrue(s.sent(), s.toString());
        assertEquals("发送成功", s.status());
        List<String> sent = modem.linesAfter("SUBMIT ", before);
        assertEquals(1, sent.size());
        Result r = port.lastResult();
        assertEquals(ResultCode.DONE, r.code(), r.toString());
        assertEquals(-1, r.error());
        assertEquals(Integer.parseInt(ModemSim.field(sent.get(0), "mr")), r.messageRef());
        assertTrue(r.command().startsWith("AT+CMGS="), r.command());

        // A text-format message: the library switches format and back, the result stays the send's.
        before = modem.lines("SUBMIT ").size();
        s = port.sendMessage(NUMBER, "Hello", info.smscNumber());
        assertTrue(s.sent(), s.toString());
        sent = modem.linesAfter("SUBMIT ", before);
        assertEquals(1, sent.size());
        r = port.lastResult();
        assertEquals(ResultCode.DONE, r.code(), r.toString());
        assertEquals(Integer.parseInt(ModemSim.field(sent.get(0), "mr")), r.messageRef());
        assertTrue(r.command().startsWith("AT+CMGS="), r.command());
    }

    @Test
    @Order(7)
    void networkRefusalIsACmsError() throws Exception {
        modem.control("fault match=SUBMIT times=1 error 321");
        SendResult s = port.sendMessage(NUMBER, NIHAO, info.smscNumber());
        assertFalse(s.sent());
        assertTrue(s.status().endsWith("+CMS ERROR"), s.status());
        Result r = port.lastResult();
        assertEquals(ResultCode.CMS_ERROR, r.code(), r.toString());
        assertEquals(321, r.error());
        assertEquals(-1, r.messageRef());
        assertTrue(r.command().startsWith("AT+CMGS="), r.command());
    }

    @Test
    @Order(8)
    void refusedInputIsRefused() throws Exception {
        int before = modem.lines("RX AT+CMGS").size();
        SendResult s = port.sendMessage(NUMBER, "", info.smscNumber());
        assertFalse(s.sent());
        Result r = port.lastResult();
        assertEquals(ResultCode.REFUSED, r.code(), r.toString());
        assertEquals("", r.command());
        assertEquals(before, modem.lines("RX AT+CMGS").size());
    }

    @Test
    @Order(9)
    void waitNoticeTimesOutEmpty() throws Exception {
        assertEquals(Optional.empty(), port.waitNotice(0));
        long t0 = System.nanoTime();
        Optional<Notice> n = port.waitNotice(700);
        long ms = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - t0);
        assertEquals(Optional.empty(), n);
        assertTrue(ms >= 650, "returned after " + ms + " ms");
        assertTrue(ms < 3000, "returned after " + ms + " ms");
        assertThrows(IllegalArgumentException.class, () -> port.waitNotice(-1));
    }

    @Test
    @Order(10)
    void waitNoticeTakesANewMessageNotice() throws Exception {
        long queued = port.counters().noticesQueued();
        modem.control("notify cmti 7");
        Notice n = port.waitNotice(5000).orElseThrow();
        assertEquals(NoticeKind.MESSAGE, n.kind());
        assertEquals("SM", n.storage());
        assertEquals(7, n.index());
        assertEquals("+CMTI: \"SM\",7", n.header());
        assertEquals("", n.pdu());
        assertEquals(queued + 1, port.counters().noticesQueued());
    }

    @Test
    @Order(11)
    void otherNoticesAreCountedAndDropped() throws Exception {
        Counters before = port.counters();
        modem.control("notify ring");
        assertEquals(Optional.empty(), port.waitNotice(600));
        Counters after = port.counters();
        assertEquals(before.noticesIgnored() + 1, after.noticesIgnored(), after.toString());
        assertEquals(before.noticesQueued(), after.noticesQueued());
    }

    @Test
    @Order(12)
    void listenerHearsANewMessageWhileAnotherThreadSends() throws Exception {
        BlockingQueue<String> heard = new LinkedBlockingQueue<>();
        BlockingQueue<String> threads = new LinkedBlockingQueue<>();
        NoticeListening listening = port.startNoticeListener(new NoticeListener() {
            @Override
            public void onNewMessage(String storage, int index) {
                threads.add(Thread.currentThread().getName());
                heard.add(storage + "," + index);
            }
        });
        try {
            assertTrue(listening.isRunning());
            // The network takes its time over the next message: the send holds the port meanwhile.
            modem.control("fault match=SUBMIT times=1 delay 1500");
            int bodies = modem.lines("RX-BODY").size();
            int stored = modem.lines("STORE ").size();
            CompletableFuture<SendResult> sending = CompletableFuture.supplyAsync(
                    () -> port.sendMessage(NUMBER, "在路上", info.smscNumber()));
            long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
            while (modem.lines("RX-BODY").size() == bodies && System.nanoTime() < end) {
                Thread.sleep(20);
            }
            assertFalse(sending.isDone(), "the send should still wait for the network");
            modem.control("inject from=+8613800138000 text=Ping");
            List<String> store = modem.linesAfter("STORE ", stored);
            assertEquals(1, store.size());
            String index = ModemSim.field(store.get(0), "index");

            SendResult s = sending.get(20, TimeUnit.SECONDS);
            assertTrue(s.sent(), s.toString());
            assertEquals(ResultCode.DONE, port.lastResult().code());
            assertEquals("SM," + index, heard.poll(10, TimeUnit.SECONDS));
            assertEquals("telvane-notices-" + port.name(), threads.poll());

            // The port still serves dialogues from this thread while the listener waits.
            List<ReceivedMessage> got = port.receive(MessageFormat.PDU);
            assertEquals(1, got.size());
            assertEquals("Ping", got.get(0).text());
            assertTrue(listening.isRunning());
            assertEquals(null, heard.poll(300, TimeUnit.MILLISECONDS));
            listening.close();
            assertFalse(listening.isRunning());
        } finally {
            listening.close();
        }
    }

    @Test
    @Order(13)
    void listenerHearsAStatusReportAndMayUseThePort() throws Exception {
        BlockingQueue<Notice> reports = new LinkedBlockingQueue<>();
        BlockingQueue<Result> results = new LinkedBlockingQueue<>();
        try (NoticeListening listening = port.startNoticeListener(new NoticeListener() {
            @Override
            public void onStatusReport(Notice notice) {
                reports.add(notice);
            }

            @Override
            public void onNewMessage(String storage, int index) {
                // A dialogue from the listener's own thread.
                results.add(port.lastResult());
                port.receive(MessageFormat.PDU);
                results.add(port.lastResult());
            }
        })) {
            modem.control("notify cds");
            Notice n = reports.poll(10, TimeUnit.SECONDS);
            assertNotNull(n);
            assertEquals(NoticeKind.REPORT_PDU, n.kind());
            assertTrue(n.header().startsWith("+CDS: "), n.header());
            assertFalse(n.pdu().isEmpty());
            assertEquals(-1, n.index());

            modem.control("notify cdsi 4");
            n = reports.poll(10, TimeUnit.SECONDS);
            assertNotNull(n);
            assertEquals(NoticeKind.REPORT, n.kind());
            assertEquals("SM", n.storage());
            assertEquals(4, n.index());

            int lists = modem.lines("LIST ").size();
            modem.control("inject from=10086 text=Second");
            assertNotNull(results.poll(10, TimeUnit.SECONDS));
            Result afterReceive = results.poll(10, TimeUnit.SECONDS);
            assertNotNull(afterReceive);
            assertEquals(ResultCode.DONE, afterReceive.code(), afterReceive.toString());
            assertEquals(lists + 1, modem.lines("LIST ").size());
            assertTrue(listening.isRunning());
        }
    }

    @Test
    @Order(14)
    void aListenerThatThrowsGoesOn() throws Exception {
        BlockingQueue<Integer> heard = new LinkedBlockingQueue<>();
        BlockingQueue<Throwable> thrown = new LinkedBlockingQueue<>();
        NoticeListener listener = new NoticeListener() {
            @Override
            public void onNewMessage(String storage, int index) {
                heard.add(index);
                if (index == 1) {
                    throw new IllegalStateException("thrown by the listener");
                }
            }
        };
        try (NoticeListening listening = port.startNoticeListener(listener)) {
            // The handler is the thread's; the default one prints.
            Thread.setDefaultUncaughtExceptionHandler((t, e) -> thrown.add(e));
            modem.control("notify cmti 1");
            modem.control("notify cmti 2");
            assertEquals(1, heard.poll(10, TimeUnit.SECONDS));
            assertEquals(2, heard.poll(10, TimeUnit.SECONDS));
            Throwable e = thrown.poll(5, TimeUnit.SECONDS);
            assertNotNull(e);
            assertEquals("thrown by the listener", e.getMessage());
            assertTrue(listening.isRunning());
        } finally {
            Thread.setDefaultUncaughtExceptionHandler(null);
        }
    }

    @Test
    @Order(15)
    void aModemRestartIsHandled() throws Exception {
        long resets = port.counters().resetsHandled();
        long retries = port.counters().simBusyRetries();
        modem.control("reset 1");
        int cnmi = modem.lines("RX AT+CNMI=2,1,0,2,0").size();
        SendResult s = port.sendMessage(NUMBER, NIHAO, info.smscNumber());
        assertTrue(s.sent(), s.toString());
        assertEquals(ResultCode.DONE, port.lastResult().code());
        Counters c = port.counters();
        assertEquals(resets + 1, c.resetsHandled(), c.toString());
        assertTrue(c.simBusyRetries() > retries, c.toString());
        assertEquals(cnmi + 1, modem.lines("RX AT+CNMI=2,1,0,2,0").size(), "notices asked for again");
    }

    @Test
    @Order(16)
    void withoutResponsiveModeTheCallsAreRefused() throws Exception {
        try (ModemSimFixture other = new ModemSimFixture(); ModemPort p = Telvane.open(other.terminal)) {
            assertFalse(p.isResponsive());
            assertThrows(IllegalStateException.class, p::lastResult);
            assertThrows(IllegalStateException.class, p::counters);
            assertThrows(IllegalStateException.class, () -> p.setTimeouts(3000, 15000));
            assertThrows(IllegalStateException.class, () -> p.waitNotice(0));
            assertThrows(IllegalStateException.class, () -> p.startNoticeListener(new NoticeListener() { }));

            // Switched on and off again, a listener ends by itself.
            p.setResponsive(true);
            assertEquals(0, p.counters().noticesQueued());
            NoticeListening listening = p.startNoticeListener(new NoticeListener() { });
            p.setResponsive(false);
            assertTrue(listening.awaitEnd(3000));
            assertThrows(IllegalStateException.class, p::lastResult);
        }
    }

    @Test
    @Order(17)
    void closingThePortEndsItsListener() throws Exception {
        try (ModemSimFixture other = new ModemSimFixture()) {
            ModemPort p = Telvane.open(other.terminal);
            p.setResponsive(true);
            CountDownLatch lost = new CountDownLatch(1);
            NoticeListening listening = p.startNoticeListener(new NoticeListener() {
                @Override
                public void onLineLost() {
                    lost.countDown();
                }
            });
            assertTrue(listening.isRunning());
            p.close();
            assertFalse(listening.isRunning());
            assertEquals(1, lost.getCount(), "a close is not a lost line");
            assertThrows(IllegalStateException.class, p::lastResult);
            assertThrows(IllegalStateException.class, () -> p.waitNotice(0));
            assertThrows(IllegalStateException.class, () -> p.startNoticeListener(new NoticeListener() { }));
            listening.close();
        }
    }

    @Test
    @Order(18)
    void aLostLineEndsTheListener() throws Exception {
        try (ModemSimFixture other = new ModemSimFixture(); ModemPort p = Telvane.open(other.terminal)) {
            p.setResponsive(true);
            p.autoInit(MessageFormat.PDU);
            CountDownLatch lost = new CountDownLatch(1);
            NoticeListening listening = p.startNoticeListener(new NoticeListener() {
                @Override
                public void onLineLost() {
                    lost.countDown();
                }
            });
            try {
                other.control("hangup");
            } catch (IllegalStateException e) {
                // the program may end before it logs the command's outcome
            }
            assertTrue(lost.await(10, TimeUnit.SECONDS), "onLineLost");
            assertTrue(listening.awaitEnd(3000));
            assertThrows(TelvaneException.class, () -> p.waitNotice(0));
        }
    }

    private static byte[] bytes(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }
}
