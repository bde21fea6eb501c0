package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import org.junit.jupiter.api.Test;

/** Text format: a modem showing GBK bodies, received through the text listing, then the SIM cleared. */
class TextModeTest {
    @Test
    void receiveInTextFormatThenClearTheSim() throws Exception {
        try (ModemSimFixture modem = new ModemSimFixture("--cscs", "GBK");
             ModemPort port = Telvane.open(modem.terminal)) {
            ModemInfo info = port.autoInit(MessageFormat.TEXT);
            assertEquals("8613800100500", info.smscNumber());
            modem.control("inject index=3 from=+8613912345678 ts=08/05/20,10:15:30+32 text=Hello");
            modem.control("inject index=4 from=10086 enc=ucs2 ts=08/05/21,11:00:00-08 text=你好");
            modem.control("inject index=7 status=read text=kept until cleared");

            List<ReceivedMessage> got = port.receive(MessageFormat.TEXT);
            assertEquals(2, got.size(), got.toString());
            assertEquals('3', got.get(0).storageIndex());
            assertEquals("+8613912345678", got.get(0).peerNumber());
            assertEquals("08052010153032", got.get(0).timestamp());
            assertEquals("Hello", got.get(0).text());
            assertEquals("10086", got.get(1).peerNumber());
            assertEquals("080521110000-08", got.get(1).timestamp());
            assertEquals("你好", got.get(1).text());

            assertTrue(port.clearSim());
            assertEquals(List.of("DELETE flag=4 count=1"), modem.lines("DELETE flag="));
        }
    }
}
