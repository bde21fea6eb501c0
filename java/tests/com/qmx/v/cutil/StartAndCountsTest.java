package com.qmx.v.cutil;

import static com.qmx.v.cutil.EngineFixture.SIM;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import java.nio.charset.StandardCharsets;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Start verdicts with their error texts, serial numbers, counts, and untouched inputs. */
class StartAndCountsTest {
    @AfterEach
    void closeEngine() {
        EngineFixture.close();
    }

    static Stream<Arguments> verdicts() {
        return Stream.of(
            // name, boxes, sleep, names, volumes, modes, verdict, error text
            Arguments.of("two boxes", "101;102", 1, "a,b", "5,6", "6,7", 0, ""),
            Arguments.of("empty first list", "101", 1, "", "", "", -1, "config para error!"),
            Arguments.of("commas only", "101", 1, ",,,", "1", "6", -1, "config para error!"),
            Arguments.of("polling until idle", "101;102", -1, "a,b", "", "", 0, ""),
            Arguments.of("no box", "", 0, "a", "", "", -1, "kivo device does not exist"),
            Arguments.of("box slower than the wait", "101:delay=2500", 1, "a", "", "", -1,
                    "kivo device does not exist"),
            Arguments.of("serial read fails", "101;102:sn=fail", 1, "a,b", "", "", 0,
                    "1 get sn error!"),
            Arguments.of("alarm on line 0", "101:alarm;102", 1, "a", "", "", -1,
                    "0,状态错误905"),
            Arguments.of("alarm on line 1", "101;102:alarm", 1, "a", "", "", -1,
                    "1,状态错误905"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("verdicts")
    void startVerdictAndErrorText(String name, String boxes, int sleep, String names,
            String volumes, String modes, int verdict, String error) {
        assertEquals(verdict, EngineFixture.start(boxes, sleep, names, volumes, modes));
        TextHolder h = new TextHolder();
        assertEquals(0, CUtil.LcGetLastErrMsgC(h));
        assertNotNull(h.ba1);
        byte[] expected = error.getBytes(CUtil.GBK);
        assertArrayEquals(expected, h.ba1, "GBK bytes of the error text");
        assertEquals(expected.length, h.ba1Len);
        if (error.equals("config para error!")) {
            assertFalse(SIM.isOpen(), "the driver is not opened");
        }
    }

    @Test
    void serialNumbersAreReadAsDecimal() {
        String[] serials = {"12345678", "00001234", "  -42", "+7x", "SN000101", "\t\n 9", "-",
            "99999999"};
        long[] expected = {12345678L, 1234L, -42L, 7L, 0L, 9L, 0L, 99999999L};
        int[] handles = new int[serials.length];
        byte[][] bytes = new byte[serials.length][];
        for (int i = 0; i < serials.length; i++) {
            handles[i] = 201 + i;
            bytes[i] = serials[i].getBytes(StandardCharsets.US_ASCII);
        }
        EngineFixture.close();
        SIM.reset();
        SIM.configureSerials(handles, bytes);
        assertEquals(0, CUtil.LcStartCtiC(1, CUtil.toBytes("a"), CUtil.toBytes(""),
                CUtil.toBytes("")), EngineFixture.lastError());
        assertEquals(serials.length, CUtil.LcGetMaxChC());
        for (int i = 0; i < serials.length; i++) {
            assertEquals(expected[i], CUtil.LcGetPciSerialNoC(i), "serial [" + serials[i] + "]");
        }
    }

    @Test
    void serialWithoutChannelIsNegative() {
        assertEquals(-1, EngineFixture.start("", 0, "a", "", ""));
        assertEquals(-1L, CUtil.LcGetPciSerialNoC(0));
    }

    @Test
    void countsBeforeDuringAndAfterARun() {
        assertEquals(-1, EngineFixture.start("", 0, "a", "", ""));
        assertEquals(1, CUtil.LcGetMaxUsableBoardC());
        assertEquals(1, CUtil.LcGetMaxCfgBoardC());
        assertEquals(0, CUtil.LcGetMaxChC());
        assertEquals(0, CUtil.LcGetUsableChC());
        assertEquals(CUtil.STATE_NO_DEVICE, CUtil.LcGetChStateC(0));
        assertEquals(-1, CUtil.LcGetRxDtmfLenC(0));

        assertEquals(0, EngineFixture.start("101;102;103", 1, "a", "", ""));
        assertEquals(1, CUtil.LcGetMaxUsableBoardC());
        assertEquals(CUtil.LcGetMaxUsableBoardC(), CUtil.LcGetMaxCfgBoardC());
        assertEquals(3, CUtil.LcGetMaxChC());
        assertEquals(3, CUtil.LcGetUsableChC());
        for (int ch = 0; ch < 8; ch++) {
            assertEquals(51, CUtil.LcGetChTypeC(ch));
        }
        assertEquals(CUtil.STATE_NO_DEVICE, CUtil.LcGetChStateC(3), "slot without a box");

        assertEquals(0, CUtil.LcCloseCtiC());
        assertEquals(1, CUtil.LcGetMaxCfgBoardC());
        assertEquals(3, CUtil.LcGetMaxChC(), "the table keeps its content after close");
    }

    @Test
    void inputArraysComeBackUnchanged() {
        byte[] names = "a,b,c\0zz".getBytes(StandardCharsets.US_ASCII);
        byte[] volumes = "5,6\0,9".getBytes(StandardCharsets.US_ASCII);
        byte[] modes = {'6', ',', '7'}; // no terminating zero byte
        byte[][] before = {names.clone(), volumes.clone(), modes.clone()};
        EngineFixture.prepare("101;102;103");
        assertEquals(0, CUtil.LcStartCtiC(1, names, volumes, modes), EngineFixture.lastError());
        assertArrayEquals(before[0], names);
        assertArrayEquals(before[1], volumes);
        assertArrayEquals(before[2], modes);
        // Bytes after the zero byte never reach the engine: box 103 gets volume 0, not 9.
        assertEquals(5, SIM.record(101).hookoff_vol);
        assertEquals(6, SIM.record(102).hookoff_vol);
        assertEquals(0, SIM.record(103).hookoff_vol);

        byte[] number = ("123\u0000" + "456").getBytes(StandardCharsets.US_ASCII);
        byte[] numberBefore = number.clone();
        assertEquals(0, CUtil.LcAutoDialC(0, number));
        assertArrayEquals(numberBefore, number);
        assertEquals("123", SIM.record(101).dialledText());
    }
}
