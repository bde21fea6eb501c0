package com.qmx.v.events;

/**
 * Natives over KivoCore's event stream (library {@code kivo}). A reader keeps
 * its own position and reuses its arrays, so reading makes no garbage; most
 * applications use {@link LineMonitor} instead.
 */
public final class EventStream {
    static {
        System.loadLibrary("kivo");
    }

    /** Ints per record in {@code fields}: seq, tick, kind, channel, handle, code, value, reserved. */
    public static final int FIELDS = 8;
    /** Bytes per record in {@code texts}: GBK text, zero bytes after it. */
    public static final int TEXT_SIZE = 32;
    /** Most records one {@link #read} returns. */
    public static final int MAX_BATCH = 64;
    /** Records the stream holds; a reader further behind gets a loss record. */
    public static final int RING_SIZE = 1024;

    private EventStream() {
    }

    /** The position from which a reader sees only records still to come. */
    public static native int head();

    /**
     * Copies up to {@code max} (1 to {@link #MAX_BATCH}) records from
     * {@code position[0]} into {@code fields} ({@link #FIELDS} ints each) and
     * {@code texts} ({@link #TEXT_SIZE} bytes each), waiting up to
     * {@code timeoutMs} for the first, and advances {@code position[0]}.
     * Returns how many (0 on time-out). NullPointerException for a null array,
     * IllegalArgumentException for a bad count, time-out or short array.
     */
    public static native int read(int[] position, int[] fields, byte[] texts, int max, int timeoutMs);
}
