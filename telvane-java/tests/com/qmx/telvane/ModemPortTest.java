package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qmx.telvane.sim.ModemSim;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The binding against the simulated modem in PDU format: one modem and one
 * initialisation for the class, since every dialogue waits the library's
 * fixed pauses.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class ModemPortTest {
    private static final String NIHAO = "你好";

    private ModemSimFixture modem;
    private ModemPort port;
    private ModemInfo info;

    @BeforeAll
    void start() throws Exception {
        modem = new ModemSimFixture();
        port = Telvane.open(modem.terminal);
        info = port.autoInit(MessageFormat.PDU);
    }

    @AfterAll
    void stop() throws Exception {
        ModemSimFixture.closeBoth(port, modem);
    }

    @Test
    @Order(1)
    void initialisationReportsTheServiceCentre() {
        assertEquals(9600, info.baudRate());
        assertEquals("8613800100500", info.smscNumber());
    }

    @Test
    @Order(2)
    void theOpenIsExclusive() {
        assertThrows(TelvaneException.class, () -> Telvane.open(modem.terminal));
    }

    static Stream<Arguments> refusedMessages() {
        return Stream.of(
                Arguments.of("13912345678", "", "短信不能为空", ""),
                Arguments.of("861391234567", "Hello", "手机号位数错误", ""),
                // The rest is handed back even when the number is refused.
                Arguments.of("861391234567", "a".repeat(140), "手机号位数错误", "aa"),
                // Longer than 1005 bytes: refused with the status untouched.
                Arguments.of("13912345678", "b".repeat(1006), "", ""));
    }

    @ParameterizedTest
    @MethodSource("refusedMessages")
    @Order(3)
    void refusedBeforeAnythingIsSent(String number, String text, String status, String rest) throws Exception {
        int before = modem.lines("RX AT+CMGS").size();
        SendResult r = port.sendMessage(number, text, info.smscNumber());
        assertFalse(r.sent());
        assertEquals(status, r.status());
        assertEquals(rest, r.rest());
        assertEquals(before, modem.lines("RX AT+CMGS").size(), "nothing written to the modem");
    }

    static Stream<Arguments> refusedPushes() {
        return Stream.of(
                Arguments.of("13912345678", "", "", "标题不能为空"),
                Arguments.of("13912345678", "标题", "", "Url不能为空"),
                Arguments.of("1391234567", "标题", "example.com", "手机号必须是11位"),
                Arguments.of("139123456789", "标题", "example.com", "手机号必须是11位"));
    }

    @ParameterizedTest
    @MethodSource("refusedPushes")
    @Order(4)
    void pushRefusedBeforeAnythingIsSent(String number, String title, String url, String status) throws Exception {
        int before = modem.lines("RX AT+CMGS").size();
        PushResult r = port.sendWapPush(number, title, url);
        assertFalse(r.sent());
        assertEquals(status, r.status());
        assertEquals(before, modem.lines("RX AT+CMGS").size());
    }

    @Test
    @Order(5)
    void chineseGoesOutAsUcs2() throws Exception {
        int before = modem.lines("SUBMIT ").size();
        SendResult r = port.sendMessage("13912345678", NIHAO, info.smscNumber());
        assertTrue(r.sent(), r.toString());
        assertEquals("发送成功", r.status());
        assertEquals("8613912345678", r.number());
        assertEquals("", r.rest());
        List<String> sent = modem.linesAfter("SUBMIT ", before);
        assertEquals(1, sent.size());
        assertEquals("pdu", ModemSim.field(sent.get(0), "mode"));
        assertEquals("8613912345678", ModemSim.field(sent.get(0), "da"));
        assertEquals("ucs2", ModemSim.field(sent.get(0), "coding"));
        assertEquals(NIHAO, ModemSim.field(sent.get(0), "text"));
    }

    @Test
    @Order(6)
    void aLongTextComesBackInTheRest() throws Exception {
        String text = "电话".repeat(50);
        int before = modem.lines("SUBMIT ").size();
        SendResult r = port.sendMessage("13912345678", text, info.smscNumber());
        assertTrue(r.sent(), r.toString());
        assertEquals(text.substring(0, 69), ModemSim.field(modem.linesAfter("SUBMIT ", before).get(0), "text"));
        assertEquals(text.substring(69), r.rest());
    }

    @Test
    @Order(7)
    void englishGoesOutInTextFormat() throws Exception {
        int before = modem.lines("SUBMIT ").size();
        SendResult r = port.sendMessage("13912345678", "Hello", info.smscNumber());
        assertTrue(r.sent(), r.toString());
        assertEquals("发送成功", r.status());
        assertEquals("+8613912345678", r.number());
        List<String> sent = modem.linesAfter("SUBMIT ", before);
        assertEquals("text", ModemSim.field(sent.get(0), "mode"));
        assertEquals("Hello", ModemSim.field(sent.get(0), "text"));
    }

    @Test
    @Order(8)
    void aRefusalBringsTheTrailAndTheError() throws Exception {
        modem.control("fault match=SUBMIT times=1 error 500");
        SendResult r = port.sendMessage("13912345678", NIHAO, info.smscNumber());
        assertFalse(r.sent());
        assertEquals("if PDUAT+CMGS=19\rAT+CMGS=19\r+CMS ERROR", r.status());
    }

    @Test
    @Order(9)
    void receivedMessagesAreDecodedAndDeleted() throws Exception {
        modem.control("inject index=2 from=+8613912345678 enc=ucs2 ts=08/05/20,10:15:30+32 text=你好");
        modem.control("inject index=12 from=10086 ts=08/05/20,10:15:30+32 text=Balance 12.50");
        modem.control("inject index=5 from=+8613912345678 enc=8bit hex=414243");
        modem.control("inject index=6 from=10086 enc=gsm7 text=Fee $5 for a_b {x} é€");
        int deletes = modem.lines("DELETE").size();
        List<ReceivedMessage> got = port.receive(MessageFormat.PDU);
        assertEquals(4, got.size(), got.toString());
        ReceivedMessage a = got.get(0);
        assertEquals('2', a.storageIndex());
        assertEquals("13912345678", a.peerNumber());
        assertEquals(8, a.codingScheme());
        assertEquals("08052010153032", a.timestamp());
        assertEquals("8613800100500", a.smscNumber());
        assertEquals(NIHAO, a.text());
        ReceivedMessage b = got.get(1);
        assertEquals('5', b.storageIndex());
        assertEquals(4, b.codingScheme());
        assertEquals("ABC", new String(b.textBytes(), StandardCharsets.US_ASCII));
        ReceivedMessage g = got.get(2);
        assertEquals('6', g.storageIndex());
        assertEquals(0, g.codingScheme());
        assertEquals("Fee $5 for a_b {x} é€", g.text(), "GSM codes translated");
        ReceivedMessage c = got.get(3);
        assertEquals('1', c.storageIndex(), "first character of index 12");
        assertEquals("10086", c.peerNumber());
        assertEquals(0, c.codingScheme());
        assertEquals("Balance 12.50", c.text());
        Thread.sleep(300);
        assertEquals(List.of("DELETE index=2", "DELETE index=5", "DELETE index=6", "DELETE index=12"),
                modem.linesAfter("DELETE", deletes));
    }

    @Test
    @Order(10)
    void wapPushIsReadBackByTheModem() throws Exception {
        int before = modem.lines("SUBMIT-SI").size();
        PushResult r = port.sendWapPush("13912345678", "新消息", "wap.example.com/a");
        assertTrue(r.sent(), r.toString());
        assertEquals("发送成功", r.status());
        List<String> si = modem.linesAfter("SUBMIT-SI", before);
        assertEquals(1, si.size());
        assertTrue(si.get(0).contains("href=http://wap.example.com/a"), si.get(0));
        assertEquals("新消息", ModemSim.field(si.get(0), "text"));
    }

    @Test
    @Order(11)
    void rawWriteAndRead() throws Exception {
        assertTrue(port.write("AT\r".getBytes(StandardCharsets.US_ASCII)));
        String reply = new String(port.read(256), StandardCharsets.US_ASCII);
        assertTrue(reply.contains("OK"), reply);
        assertEquals(0, port.read(0).length);
    }

    @Test
    @Order(12)
    void aSilentServiceCentreQueryFailsWithItsStatusText() throws Exception {
        modem.control("fault match=AT+CSCA? times=1 silence");
        TelvaneException e = assertThrows(TelvaneException.class, () -> port.autoInit(MessageFormat.PDU));
        assertEquals("[AT+CSCA?\r]超时无应答", e.status());
    }

    @Test
    @Order(13)
    void aClosedPortRefusesEveryCall() {
        port.close();
        assertFalse(port.isOpen());
        port.close();
        assertThrows(IllegalStateException.class, () -> port.receive(MessageFormat.PDU));
        assertThrows(IllegalStateException.class, () -> port.sendMessage("13912345678", "x", "1"));
        assertThrows(IllegalStateException.class, () -> port.autoInit(MessageFormat.PDU));
        assertThrows(IllegalStateException.class, () -> port.clearSim());
        assertThrows(IllegalStateException.class, () -> port.write(new byte[1]));
    }
}
