package com.qmx.telvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Delivery reports through the binding, against the simulated modem: the
 * network's report for each part of a long message sent with reports asked
 * is matched to that part, each is handed over once, and the message counts
 * as delivered when every part is; a message sent without reports stays
 * unknown.
 */
class DeliveryReportTest {
    private static final String NUMBER = "13912345678";

    private ModemSimFixture modem;
    private ModemPort port;

    @BeforeEach
    void start() throws Exception {
        modem = new ModemSimFixture();
        port = modem.openResponsive();
    }

    @AfterEach
    void stop() throws Exception {
        ModemSimFixture.closeBoth(port, modem);
    }

    @Test
    void reportsAreMatchedToThePartsOfALongMessage() throws Exception {
        String text = "Delivery of a long message, part by part. ".repeat(5); // 210 septets: 2 parts
        LongSendResult sent = port.sendLong(NUMBER, text, true);
        assertTrue(sent.done(), sent.toString());
        assertEquals(2, sent.parts());
        LongSendResult unasked = port.sendLong(NUMBER, text, false);
        assertTrue(unasked.done());

        LongDelivery before = port.deliveryOf(sent);
        assertEquals(DeliveryState.PENDING, before.overall());
        assertEquals(List.of(DeliveryState.PENDING, DeliveryState.PENDING), before.partStates());
        assertEquals(DeliveryState.UNKNOWN, port.deliveryOf(unasked).overall());

        for (int mr : sent.messageRefs()) {
            modem.control("deliver-report " + mr);
        }
        List<DeliveryReport> reports = port.readReports(true);

        assertEquals(2, reports.size(), reports.toString());
        Set<Integer> partsReported = reports.stream().map(DeliveryReport::part).collect(Collectors.toSet());
        assertEquals(Set.of(1, 2), partsReported);
        for (DeliveryReport r : reports) {
            assertTrue(r.matched(), r.toString());
            assertTrue(r.isFor(sent), r.toString());
            assertFalse(r.isFor(unasked), r.toString());
            assertEquals(DeliveryState.DELIVERED, r.state());
            assertEquals(sent.messageRefs()[r.part() - 1], r.messageRef());
            assertTrue(r.recipient().endsWith(NUMBER), r.recipient());
            assertNotNull(r.discharged());
        }
        LongDelivery after = port.deliveryOf(sent);
        assertTrue(after.delivered(), after.toString());
        assertEquals(2, after.deliveredParts());
        assertEquals(0, after.failedParts());
        assertTrue(port.readReports(true).isEmpty(), "a report handed over twice");
    }
}
