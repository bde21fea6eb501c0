package com.qmx.telvane;

import com.sun.jna.Pointer;
import java.time.DateTimeException;
import java.time.OffsetDateTime;
import java.time.ZoneOffset;

/** TelvaneTime (8 bytes: yy MM dd hh mm ss, zone in quarter hours, valid) as a Java time. */
final class ReportTimes {
    static final int SIZE = 8;

    private ReportTimes() {
    }

    /** The time at p + offset; null when it was not all digits or names no real date or offset. */
    static OffsetDateTime read(Pointer p, long offset) {
        byte[] t = p.getByteArray(offset, SIZE);
        if (t[7] != 1) {
            return null;
        }
        try {
            return OffsetDateTime.of(2000 + t[0], t[1], t[2], t[3], t[4], t[5], 0,
                    ZoneOffset.ofTotalSeconds(t[6] * 15 * 60));
        } catch (DateTimeException e) {
            return null;
        }
    }
}
