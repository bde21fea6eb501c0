package com.qmx.demo;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The console's small text helpers. */
class HelpersTest {
    static Stream<Arguments> trails() {
        return Stream.of(
                Arguments.of("发送成功", "发送成功"),
                Arguments.of("if PDUAT+CMGS=19\rAT+CMGS=19\r+CMS ERROR", "if PDUAT+CMGS=19\\rAT+CMGS=19\\r+CMS ERROR"),
                Arguments.of("AT+CMGS=+8613912345678\rHello\u001A", "AT+CMGS=+8613912345678\\rHello\\x1A"),
                Arguments.of("a\nb\u007F", "a\\nb\\x7F"),
                Arguments.of("", ""));
    }

    @ParameterizedTest
    @MethodSource("trails")
    void controlBytesAreShownAsEscapes(String text, String shown) {
        assertEquals(shown, View.printable(text));
    }

    static Stream<Arguments> stamps() {
        return Stream.of(
                Arguments.of("08052010153032", "2008-05-20 10:15:30 zone 32"),
                Arguments.of("080521110000-08", "2008-05-21 11:00:00 zone -08"),
                // Anything else is shown as it came.
                Arguments.of("0805201015", "0805201015"),
                Arguments.of("08/05/20,10:15", "08/05/20,10:15"),
                Arguments.of("", ""));
    }

    @ParameterizedTest
    @MethodSource("stamps")
    void timeStamps(String ts, String shown) {
        assertEquals(shown, ModemPart.time(ts));
    }

    static Stream<Arguments> boxLists() {
        return Stream.of(
                Arguments.of(null, List.of(101, 102)),
                Arguments.of("101:sn=20260101;102:sn=20260102", List.of(101, 102)),
                Arguments.of("7;3;5:alarm", List.of(7, 3, 5)),
                // Announce delays reorder the channels: no mapping.
                Arguments.of("101:delay=500;102", List.of()),
                Arguments.of("x;102", List.of()),
                Arguments.of("", List.of()));
    }

    @ParameterizedTest
    @MethodSource("boxLists")
    void channelsFollowTheBoxList(String boxes, List<Integer> handles) {
        assertEquals(handles, SimulatedDriver.boxHandles(boxes));
    }
}
