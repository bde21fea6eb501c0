package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** Many Java threads polling every line while the driver raises events. */
class ConcurrentPollingTest {
    private static final Set<Integer> STATES = Set.of(0, 1, 2, 8, 401, 402);
    // Both numbers have the same length, so a torn copy would mix their digits.
    private static final Set<String> NUMBERS = Set.of("", "13800138000", "02087654321");

    @AfterEach
    void closeEngine() {
        EngineFixture.close();
    }

    @Test
    void pollersSeeOnlyWholeValues() throws Exception {
        EngineFixture.startTwoBoxes();
        AtomicBoolean running = new AtomicBoolean(true);
        ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
        AtomicLong polls = new AtomicLong();

        List<Thread> pollers = new ArrayList<>();
        for (int t = 0; t < 6; t++) {
            final int ch = t % 2;
            pollers.add(new Thread(() -> {
                TextHolder caller = new TextHolder();
                TextHolder digits = new TextHolder();
                while (running.get()) {
                    int state = CUtil.LcGetChStateC(ch);
                    if (!STATES.contains(state)) {
                        problems.add("state " + state);
                    }
                    if (CUtil.LcGetRingCountC(ch) < 0) {
                        problems.add("negative ring count");
                    }
                    int len = CUtil.LcGetRxDtmfLenC(ch);
                    if (len < 0 || len > 32) {
                        problems.add("dtmf length " + len);
                    }
                    CUtil.LcGetCallerIdC(ch, caller);
                    if (!NUMBERS.contains(caller.text()) || caller.ba1Len != caller.ba1.length) {
                        problems.add("caller [" + caller.text() + "]");
                    }
                    CUtil.LcGetDtmfStrC(ch, digits);
                    if (!digits.text().matches("[1234]{0,32}")) {
                        problems.add("digits [" + digits.text() + "]");
                    }
                    CUtil.LcGetLineVoltageC(ch);
                    polls.incrementAndGet();
                }
            }));
        }
        for (Thread t : pollers) {
            t.start();
        }
        // The driver's thread delivers these events while the pollers run.
        long end = System.nanoTime() + 2_000_000_000L;
        int rounds = 0;
        while (System.nanoTime() < end) {
            for (int box = 101; box <= 102; box++) {
                SIM.run("ring " + box);
                SIM.run("cid " + box + " 13800138000");
                SIM.run("cid " + box + " 02087654321");
                SIM.run("dtmf " + box + " 1234");
                SIM.run("offhook " + box);
                SIM.run("onhook " + box);
            }
            SIM.waitIdle();
            rounds++;
            Thread.sleep(2);
        }
        running.set(false);
        for (Thread t : pollers) {
            t.join();
        }
        assertTrue(problems.isEmpty(), "bad values: " + problems);
        assertTrue(rounds > 0 && polls.get() > 0);
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(0));
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(1));
    }
}
