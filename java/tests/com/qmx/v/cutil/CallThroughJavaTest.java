package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static com.qmx.v.cutil.EngineFixture.pollUntil;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qmx.demo.SimulatedDriver;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** A whole call on line 0 of two simulated boxes, seen through the CUtil natives. */
class CallThroughJavaTest {
    private static final int CH = 0;
    private static final int BOX = 101;

    @AfterEach
    void closeEngine() {
        EngineFixture.close();
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    private static void assertHolder(TextHolder h, String expected) {
        assertNotNull(h.ba1, "ba1 is never left null");
        assertEquals(expected.length(), h.ba1Len);
        assertArrayEquals(ascii(expected), h.ba1);
    }

    @Test
    void wholeCallOnLineZero(@TempDir Path dir) throws Exception {
        EngineFixture.startTwoBoxes();
        assertEquals(2, CUtil.LcGetMaxChC());
        assertEquals(2, CUtil.LcGetUsableChC());
        assertTrue(pollUntil(() -> CUtil.LcGetChStateC(CH) == CUtil.STATE_IDLE));
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(1));
        // The start applied the configured off-hook volumes.
        assertEquals(5, SIM.record(101).hookoff_vol);
        assertEquals(6, SIM.record(102).hookoff_vol);

        // Ringing with the caller's number.
        SIM.event("ring " + BOX);
        assertEquals(CUtil.STATE_RINGING, CUtil.LcGetChStateC(CH));
        assertEquals(1, CUtil.LcGetRingCountC(CH));
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(1), "line 1 stays idle");
        SIM.event("cid " + BOX + " 13800138000");
        TextHolder caller = new TextHolder();
        assertEquals(0, CUtil.LcGetCallerIdC(CH, caller));
        assertHolder(caller, "13800138000");
        SIM.event("ring " + BOX);
        assertEquals(2, CUtil.LcGetRingCountC(CH));

        // DTMF digits, read and cleared.
        SIM.event("dtmf " + BOX + " 12#");
        assertEquals(3, CUtil.LcGetRxDtmfLenC(CH));
        TextHolder digits = new TextHolder();
        assertEquals(0, CUtil.LcGetDtmfStrC(CH, digits));
        assertHolder(digits, "12#");
        assertEquals(0, CUtil.LcClearRxDtmfBufC(CH));
        assertEquals(0, CUtil.LcGetRxDtmfLenC(CH));
        assertEquals(0, CUtil.LcGetDtmfStrC(CH, digits));
        assertHolder(digits, "");
        SIM.event("dtmf " + BOX + " 7");
        assertEquals(0, CUtil.LcGetDtmfStrC(CH, digits));
        assertHolder(digits, "7");

        // Off-hook; the caller's number stays while the call lasts.
        SIM.event("offhook " + BOX);
        assertEquals(CUtil.STATE_OFF_HOOK, CUtil.LcGetChStateC(CH));
        assertEquals(0, CUtil.LcGetCallerIdC(CH, caller));
        assertHolder(caller, "13800138000");

        // Recording to a WAV file.
        Path wav = dir.resolve("call0.wav");
        byte[] path = CUtil.toBytes(wav.toString());
        byte[] pathBefore = path.clone();
        assertEquals(0, CUtil.LcRecToFileC(CH, path, 7, 0, 0, 0, 0, 0, 0, 0));
        assertArrayEquals(pathBefore, path);
        SimulatedDriver.Record rec = SIM.record(BOX);
        assertEquals(1, rec.recording);
        assertEquals(100, rec.rec_value, "mode 7 records with value 100");
        assertEquals(wav.toString(), rec.recPathText());
        Thread.sleep(200);
        assertEquals(0, CUtil.LcStopRecToFileC(CH));
        assertEquals(0, SIM.record(BOX).recording);
        assertTrue(Files.exists(wav));
        byte[] header = Files.readAllBytes(wav);
        assertTrue(header.length >= 44);
        assertEquals("RIFF", new String(header, 0, 4, StandardCharsets.US_ASCII));
        assertEquals("WAVE", new String(header, 8, 4, StandardCharsets.US_ASCII));
        int riffSize = ByteBuffer.wrap(header, 4, 4).order(ByteOrder.LITTLE_ENDIAN).getInt();
        assertEquals(header.length - 8, riffSize);

        // Dialling, volume, gain control and line voltage.
        assertEquals(0, CUtil.LcAutoDialC(CH, CUtil.toBytes("95555")));
        assertEquals("95555", SIM.record(BOX).dialledText());
        assertEquals(0, CUtil.LcSetHookoffVolC(CH, 9));
        assertEquals(9, SIM.record(BOX).hookoff_vol);
        assertEquals(0, CUtil.LcCloseAgcC(CH, 5));
        assertEquals(1, SIM.record(BOX).agc);
        CUtil.LcGetLineVoltageC(CH);
        assertEquals(1, SIM.record(BOX).voltage_reports);
        assertTrue(pollUntil(() -> CUtil.LcGetLineVoltageC(CH) == 48),
                "the simulated box reports 48 V");

        // The caller hangs up: idle again, call data gone.
        SIM.event("onhook " + BOX);
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(CH));
        assertEquals(0, CUtil.LcGetRingCountC(CH));
        assertEquals(0, CUtil.LcGetCallerIdC(CH, caller));
        assertHolder(caller, "");
        assertEquals(0, CUtil.LcGetRxDtmfLenC(CH));

        // The box is unplugged: no device, though it still counts.
        SIM.event("unplug " + BOX);
        assertEquals(CUtil.STATE_NO_DEVICE, CUtil.LcGetChStateC(CH));
        assertEquals(CUtil.STATE_IDLE, CUtil.LcGetChStateC(1));
        assertEquals(2, CUtil.LcGetMaxChC());

        assertEquals(0, CUtil.LcCloseCtiC());
        assertTrue(!SIM.isOpen());
    }

    @Test
    void recordingModesReachTheDriver(@TempDir Path dir) {
        // Third list: channel 0 configured with 6 (value 0), channel 1 with 7 (value 100).
        EngineFixture.startTwoBoxes();
        int[][] cases = {
            // channel, mode, value the driver receives
            {0, 6, 0}, {0, 7, 100}, {0, -2, 1}, {0, 5, 0}, {1, 5, 100}, {1, 6, 0},
        };
        for (int[] c : cases) {
            Path wav = dir.resolve("rec-" + c[0] + "-" + c[1] + ".wav");
            assertEquals(0, CUtil.LcRecToFileC(c[0], CUtil.toBytes(wav.toString()), c[1],
                    1, 2, 3, 4, 5, 6, 7));
            SimulatedDriver.Record rec = SIM.record(101 + c[0]);
            assertEquals(c[2], rec.rec_value, "channel " + c[0] + " mode " + c[1]);
            assertEquals(0, CUtil.LcStopRecToFileC(c[0]));
            assertTrue(Files.exists(wav));
        }
    }

    @Test
    void driverResultsPassThroughUnchanged() {
        EngineFixture.startTwoBoxes();
        SIM.setResult(17, -7);
        SIM.setResult(8, 12);
        SIM.setResult(21, -3);
        SIM.setResult(27, 4);
        assertEquals(-7, CUtil.LcAutoDialC(0, CUtil.toBytes("1")));
        assertEquals(12, CUtil.LcStopRecToFileC(0));
        assertEquals(-3, CUtil.LcCloseAgcC(1, 0));
        assertEquals(0, SIM.record(102).agc);
        assertEquals(4, CUtil.LcSetHookoffVolC(1, 3));
        // Invalid channels for dialling never reach the driver.
        assertEquals(-100, CUtil.LcAutoDialC(8, CUtil.toBytes("1")));
        assertEquals(-100, CUtil.LcAutoDialC(3, CUtil.toBytes("1")));
    }
}
