package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.sun.jna.NativeLibrary;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Long messages received through the binding, against the simulated modem:
 * parts injected out of order and from two senders come as one message each
 * and never twice, a set left incomplete comes with its missing parts named,
 * a 16-bit reference is read. One modem per test, so storage starts empty.
 */
class LongReceiveTest {
    private static final String EMOJI = "\uD83D\uDE00";

    private ModemSimFixture modem;
    private ModemPort port;

    @BeforeEach
    void start() throws Exception {
        // Runs where the library has its long-message receive exports; skipped, not failed, before.
        Assumptions.assumeTrue(hasExport("iRecvLongMsg") && hasExport("bSetLongRecvTimeout"),
                "libTelvane without iRecvLongMsg / bSetLongRecvTimeout");
        modem = new ModemSimFixture();
        port = modem.openResponsive();
    }

    @AfterEach
    void stop() throws Exception {
        ModemSimFixture.closeBoth(port, modem);
    }

    private static boolean hasExport(String name) {
        try {
            NativeLibrary.getInstance(TelvaneLibrary.NAME).getFunction(name);
            return true;
        } catch (UnsatisfiedLinkError e) {
            return false;
        }
    }

    /** Injects one UCS-2 part of a set with an 8-bit (IE 00) or 16-bit (IE 08) reference. */
    private void injectPart(String from, int ref, boolean ref16, int parts, int part, String text) throws Exception {
        String udh = ref16 ? String.format("0804%04X%02X%02X", ref, parts, part)
                : String.format("0003%02X%02X%02X", ref, parts, part);
        modem.control("inject from=" + from + " enc=ucs2 udh=" + udh + " text=" + text);
    }

    @Test
    void partsOutOfOrderFromTwoSendersComeAsOneMessageEachAndNeverTwice() throws Exception {
        String[] a = {"第一部分，", "第二部分" + EMOJI, "，第三部分。"};
        String[] b = {"另一位发送者的", "消息"};
        injectPart("+8613912345678", 42, false, 3, 3, a[2]);
        injectPart("+8613800138000", 42, false, 2, 2, b[1]);
        injectPart("+8613912345678", 42, false, 3, 1, a[0]);
        modem.control("inject from=10086 text=Plain one");
        injectPart("+8613800138000", 42, false, 2, 1, b[0]);
        injectPart("+8613912345678", 42, false, 3, 2, a[1]);

        List<LongMessage> got = port.receiveLong();

        assertEquals(3, got.size(), got.toString());
        LongMessage first = find(got, "+8613912345678");
        assertEquals(String.join("", a), first.text());
        assertEquals(LongMessage.Kind.COMPLETE, first.kind());
        assertFalse(first.incomplete());
        assertEquals(LongMessage.Encoding.UCS2, first.encoding());
        assertEquals(3, first.parts());
        assertEquals(3, first.receivedParts());
        assertEquals(42, first.reference());
        assertTrue(first.missingParts().isEmpty());
        assertFalse(first.timestamp().isEmpty());
        LongMessage second = find(got, "+8613800138000");
        assertEquals(String.join("", b), second.text());
        assertEquals(2, second.parts());
        LongMessage plain = find(got, "10086");
        assertEquals("Plain one", plain.text());
        assertEquals(LongMessage.Encoding.GSM7, plain.encoding());
        assertEquals(1, plain.parts());
        assertEquals(-1, plain.reference());

        assertTrue(port.receiveLong().isEmpty(), "handed over twice");
        assertEquals(6, modem.lines("DELETE index=").size(), "every part deleted from storage");
    }

    private static LongMessage find(List<LongMessage> got, String sender) {
        return got.stream().filter(m -> m.sender().equals(sender)).findFirst()
                .orElseThrow(() -> new AssertionError("no message from " + sender + " in " + got));
    }

    @Test
    void aSetLeftIncompleteComesWithItsMissingPartsNamed() throws Exception {
        port.setLongReceiveTimeout(1);
        injectPart("+8613912345678", 7, false, 4, 1, "一");
        injectPart("+8613912345678", 7, false, 4, 3, "三");
        // The first listing starts the set's clock; the next one finds it past its time-out.
        List<LongMessage> early = port.receiveLong();
        Thread.sleep(20);
        List<LongMessage> got = early.isEmpty() ? port.receiveLong() : early;

        assertEquals(1, got.size(), got.toString());
        LongMessage m = got.get(0);
        assertTrue(m.incomplete());
        assertEquals(List.of(2, 4), m.missingParts());
        assertEquals(2, m.receivedParts());
        assertEquals(4, m.parts());
        assertTrue(m.flags().contains(LongMessage.Flag.TIMED_OUT), m.flags().toString());
        assertEquals("一三", m.text());
        assertTrue(port.receiveLong().isEmpty());
    }

    @Test
    void aSixteenBitReferenceIsRead() throws Exception {
        injectPart("+8613912345678", 0x1234, true, 2, 2, "世界");
        injectPart("+8613912345678", 0x1234, true, 2, 1, "你好");

        List<LongMessage> got = port.receiveLong();

        assertEquals(1, got.size(), got.toString());
        assertEquals("你好世界", got.get(0).text());
        assertEquals(0x1234, got.get(0).reference());
        assertEquals(Set.of(LongMessage.Flag.REFERENCE16), got.get(0).flags());
    }

    @Test
    void badTimeOutsAreRefused() {
        for (long ms : new long[] {0, -1, Integer.MAX_VALUE + 1L}) {
            assertThrows(IllegalArgumentException.class, () -> port.setLongReceiveTimeout(ms), "ms " + ms);
        }
    }
}
