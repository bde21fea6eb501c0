package com.qmx.v.cutil;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qmx.demo.SimulatedDriver;
import java.util.Objects;
import java.util.function.BooleanSupplier;

/** Starting and closing the engine on the simulated driver, as an application does. */
final class EngineFixture {
    /** The simulated driver's control interface, the console's own. */
    static final SimulatedDriver SIM = Objects.requireNonNull(SimulatedDriver.find(),
            "no simulated driver (phonic_ubox) on jna.library.path");

    private EngineFixture() {
    }

    /** Fresh simulator with this box list, then LcStartCtiC with the lists. */
    static int start(String boxes, int sleep, String names, String volumes, String modes) {
        prepare(boxes);
        return CUtil.LcStartCtiC(sleep, CUtil.toBytes(names), CUtil.toBytes(volumes),
                CUtil.toBytes(modes));
    }

    /** Two boxes (handles 101 and 102) started and checked. */
    static void startTwoBoxes() {
        assertEquals(0, start("101;102", 1, "line1,line2", "5,6", "6,7"), lastError());
    }

    /** Closes whatever is open and resets the simulator with a box list. */
    static void prepare(String boxes) {
        close();
        SIM.reset();
        SIM.configure(boxes);
    }

    static void close() {
        if (SIM.isOpen()) {
            assertEquals(0, CUtil.LcCloseCtiC());
        }
    }

    static String lastError() {
        TextHolder h = new TextHolder();
        CUtil.LcGetLastErrMsgC(h);
        return h.text();
    }

    /** Polls like the application until the condition holds (at most 5 s). */
    static boolean pollUntil(BooleanSupplier condition) {
        long end = System.nanoTime() + 5_000_000_000L;
        while (System.nanoTime() < end) {
            if (condition.getAsBoolean()) {
                return true;
            }
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
        }
        return condition.getAsBoolean();
    }
}
