package com.qmx.v.events;

import java.nio.charset.Charset;

/** One record of the event stream, as a plain value. */
public final class LineEvent {
    /** Code page of the texts. */
    static final Charset GBK = Charset.forName("GBK");

    /** What a record tells; the numbers are KivoCore's KIVO_EVENT_* kinds. */
    public enum Kind {
        DRIVER(1), LOST(2), CALL_OFFERED(10), CALLER_ID(11), CALL_ANSWERED(12), CALL_MISSED(13),
        CALL_ENDED(14), CALL_DIALLED(15), BOX_PLUGGED(20), BOX_UNPLUGGED(21), BOX_ERROR(22), UNKNOWN(-1);

        private final int code;

        Kind(int code) {
            this.code = code;
        }

        public int code() {
            return code;
        }

        public static Kind of(int code) {
            for (Kind k : values()) {
                if (k.code == code) {
                    return k;
                }
            }
            return UNKNOWN;
        }
    }

    private final long seq;
    private final long tick;
    private final Kind kind;
    private final int channel;
    private final int handle;
    private final int code;
    private final int value;
    private final String text;

    public LineEvent(long seq, long tick, Kind kind, int channel, int handle, int code, int value, String text) {
        this.seq = seq;
        this.tick = tick;
        this.kind = kind;
        this.channel = channel;
        this.handle = handle;
        this.code = code;
        this.value = value;
        this.text = text;
    }

    /** Record {@code i} of arrays filled by {@link EventStream#read}. */
    static LineEvent decode(int[] fields, byte[] texts, int i) {
        final int f = i * EventStream.FIELDS;
        final int t = i * EventStream.TEXT_SIZE;
        int len = 0;
        while (len < EventStream.TEXT_SIZE && texts[t + len] != 0) {
            len++;
        }
        String text = len == 0 ? "" : new String(texts, t, len, GBK);
        return new LineEvent(fields[f] & 0xFFFFFFFFL, fields[f + 1] & 0xFFFFFFFFL, Kind.of(fields[f + 2]),
                fields[f + 3], fields[f + 4], fields[f + 5], fields[f + 6], text);
    }

    /** Sequence number (32 bits, wrapping). */
    public long seq() {
        return seq;
    }

    /** System millisecond tick when the engine handled the event (32 bits, wrapping). */
    public long tick() {
        return tick;
    }

    public Kind kind() {
        return kind;
    }

    /** Channel index 0 to 7, -1 for none. */
    public int channel() {
        return channel;
    }

    /** The driver's handle of the box. */
    public int handle() {
        return handle;
    }

    /** The driver event code behind the record (for a missed or ended call: what ended it). */
    public int code() {
        return code;
    }

    /** Rings (offered, answered, missed), duration in ms (ended), records lost (lost), driver argument. */
    public int value() {
        return value;
    }

    /** Caller number or dialled digits; empty when none. */
    public String text() {
        return text;
    }

    /** The caller number of a call record. */
    public String callerNumber() {
        return text;
    }

    /** Rings of an offered, answered or missed call. */
    public int rings() {
        return value;
    }

    /** Milliseconds from answer or dial to the end of an ended call. */
    public int durationMs() {
        return value;
    }

    @Override
    public String toString() {
        return kind + " ch=" + channel + " code=" + code + " value=" + value + (text.isEmpty() ? "" : " text=" + text);
    }
}
