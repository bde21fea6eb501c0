package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The byte layouts and the GBK conversions, and the calls that need no modem. */
class DecodingTest {
    private static final byte[] NIHAO_GBK = {(byte) 0xC4, (byte) 0xE3, (byte) 0xBA, (byte) 0xC3};

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.ISO_8859_1);
    }

    static byte[] modemInfo(int baud, byte[] smsc) {
        ByteBuffer b = ByteBuffer.allocate(ModemInfo.SIZE).order(ByteOrder.nativeOrder());
        b.putInt(baud);
        b.put(smsc, 0, Math.min(14, smsc.length));
        return b.array();
    }

    static Stream<Arguments> modemInfos() {
        return Stream.of(
                Arguments.of(modemInfo(9600, ascii("8613800100500\0")), 9600, "8613800100500"),
                // A shorter stored number brings its closing quote and what follows.
                Arguments.of(modemInfo(9600, ascii("8613800100\",14")), 9600, "8613800100\",14"),
                // All 14 bytes used: the decoder stops at the end of the field.
                Arguments.of(modemInfo(9600, ascii("12345678901234")), 9600, "12345678901234"),
                Arguments.of(modemInfo(0, new byte[14]), 0, ""));
    }

    @ParameterizedTest
    @MethodSource("modemInfos")
    void modemInfoLayout(byte[] block, int baud, String smsc) {
        ModemInfo info = ModemInfo.decode(block);
        assertEquals(baud, info.baudRate());
        assertEquals(smsc, info.smscNumber());
    }

    @Test
    void modemInfoTooShort() {
        assertThrows(IllegalArgumentException.class, () -> ModemInfo.decode(new byte[17]));
    }

    /** A record as the library lays it out. */
    static byte[] record(String smsc, String peer, int pid, int dcs, String ts, byte[] text, char index) {
        byte[] r = new byte[ReceivedMessage.RECORD_SIZE];
        System.arraycopy(ascii(smsc), 0, r, 0, smsc.length());
        System.arraycopy(ascii(peer), 0, r, 16, peer.length());
        r[46] = (byte) pid;
        r[47] = (byte) dcs;
        System.arraycopy(ascii(ts), 0, r, 48, ts.length());
        System.arraycopy(text, 0, r, 64, text.length);
        r[225] = (byte) index;
        return r;
    }

    static Stream<Arguments> records() {
        byte[] full = new byte[161];
        Arrays.fill(full, (byte) 'x');
        return Stream.of(
                Arguments.of(record("8613800100500", "13912345678", 0, 8, "08052010153032", NIHAO_GBK, '1'),
                        "13912345678", 8, "你好", '1'),
                Arguments.of(record("8613800100500", "10086", 0, 0, "08052010153032", ascii("Hello"), '3'),
                        "10086", 0, "Hello", '3'),
                Arguments.of(record("", "+8613912345678", 0, 0, "08052010153032", ascii("ABC"), '9'),
                        "+8613912345678", 0, "ABC", '9'),
                // A text that fills its field has no terminator; the decoder stops at the field's end.
                Arguments.of(record("8613800100500", "10086", 0, 4, "08052010153032", full, '2'),
                        "10086", 4, "x".repeat(161), '2'));
    }

    @ParameterizedTest
    @MethodSource("records")
    void recordLayout(byte[] rec, String peer, int dcs, String text, char index) {
        ReceivedMessage m = ReceivedMessage.decode(rec, 0, MessageFormat.TEXT);
        assertEquals(peer, m.peerNumber());
        assertEquals(dcs, m.codingScheme());
        assertEquals(text, m.text());
        assertEquals(index, m.storageIndex());
        assertEquals("08052010153032", m.timestamp());
        assertEquals(0, m.protocolId());
    }

    static Stream<Arguments> sevenBitTexts() {
        return Stream.of(
                Arguments.of(new byte[] {'H', 'i', ' ', 0x02, '5'}, MessageFormat.PDU, "Hi $5"),
                Arguments.of(new byte[] {'a', 0x11, 'b', ' ', 0x05, 0x01}, MessageFormat.PDU, "a_b é£"),
                Arguments.of(new byte[] {0x1B, 0x65, 0x1B, 0x28, 0x1B, 0x29, 0x1B, 0x2F, 0x1B, 0x3C, 0x1B, 0x3E},
                        MessageFormat.PDU, "€{}\\[]"),
                Arguments.of(new byte[] {0x1B, 0x14, 0x1B, 0x3D, 0x1B, 0x40, 0x1B, 0x41, 'x', 0x1B},
                        MessageFormat.PDU, "^~| x"),
                Arguments.of(new byte[] {0x10, 0x1C, 0x40, 0x5B, 0x60, 0x7F}, MessageFormat.PDU, "ΔÆ¡Ä¿à"),
                // Text format: the modem's own text, GBK, whatever the coding field holds.
                Arguments.of(new byte[] {'a', 0x11, 'b', (byte) 0xC4, (byte) 0xE3}, MessageFormat.TEXT, "a\u0011b你"));
    }

    @ParameterizedTest
    @MethodSource("sevenBitTexts")
    void sevenBitTextsInPduFormatAreGsmCodes(byte[] text, MessageFormat format, String expected) {
        byte[] rec = record("8613800100500", "10086", 0, 0, "08052010153032", text, '1');
        ReceivedMessage m = ReceivedMessage.decode(rec, 0, format);
        assertEquals(expected, m.text());
        assertArrayEquals(text, m.textBytes());
    }

    @Test
    void rawBytesOfAnEightBitMessage() {
        byte[] data = {(byte) 0x90, 0x01, (byte) 0xFF};
        ReceivedMessage m = ReceivedMessage.decode(record("1", "2", 0x7F, 0xF5, "", data, '4'), 0, MessageFormat.PDU);
        assertArrayEquals(data, m.textBytes());
        assertEquals(0x7F, m.protocolId());
        assertEquals(0xF5, m.codingScheme());
        assertEquals("1", m.smscNumber());
    }

    static byte[] list(int count, byte[]... records) {
        byte[] b = new byte[ReceivedMessage.LIST_SIZE];
        ByteBuffer.wrap(b).order(ByteOrder.nativeOrder()).putInt(count);
        for (int i = 0; i < records.length; i++) {
            System.arraycopy(records[i], 0, b, 4 + i * ReceivedMessage.RECORD_SIZE, ReceivedMessage.RECORD_SIZE);
        }
        return b;
    }

    static Stream<Arguments> counts() {
        return Stream.of(Arguments.of(0, 0), Arguments.of(2, 2), Arguments.of(51, 51),
                Arguments.of(52, 51), Arguments.of(-1, 0), Arguments.of(Integer.MAX_VALUE, 51));
    }

    @ParameterizedTest
    @MethodSource("counts")
    void listCountIsClampedToTheBuffer(int count, int expected) {
        byte[] a = record("8613800100500", "13912345678", 0, 8, "08052010153032", NIHAO_GBK, '1');
        byte[] b = record("8613800100500", "10086", 0, 0, "08052010153032", ascii("Hi"), '2');
        List<ReceivedMessage> got = ReceivedMessage.decodeList(list(count, a, b), MessageFormat.PDU);
        assertEquals(expected, got.size());
        if (expected >= 2) {
            assertEquals("你好", got.get(0).text());
            assertEquals("Hi", got.get(1).text());
            assertEquals('2', got.get(1).storageIndex());
        }
    }

    @Test
    void shortBuffersAreRefused() {
        assertThrows(IllegalArgumentException.class,
                () -> ReceivedMessage.decodeList(new byte[11529], MessageFormat.PDU));
        assertThrows(IllegalArgumentException.class,
                () -> ReceivedMessage.decode(new byte[226], 1, MessageFormat.PDU));
        assertThrows(IllegalArgumentException.class,
                () -> ReceivedMessage.decode(new byte[226], -1, MessageFormat.PDU));
    }

    @Test
    void textsGoOutAsTerminatedGbk() {
        assertArrayEquals(new byte[] {(byte) 0xC4, (byte) 0xE3, (byte) 0xBA, (byte) 0xC3, 0}, Texts.terminated("你好", 0));
        assertArrayEquals(new byte[] {'1', '3', 0, 0, 0, 0}, Texts.terminated("13", 3));
        assertArrayEquals(new byte[] {0}, Texts.terminated("", 0));
        assertEquals("发送成功", Texts.decode(Texts.terminated("发送成功", 5)));
    }

    @Test
    void versionWithoutAModem() {
        assertEquals("4.04-08.05.20", Telvane.version());
    }

    @Test
    void openingAMissingPortFails() {
        TelvaneException e = assertThrows(TelvaneException.class, () -> Telvane.open("/nonexistent/ttyGSM9"));
        assertTrue(e.getMessage().contains("/nonexistent/ttyGSM9"));
        assertEquals("", e.status());
    }
}
