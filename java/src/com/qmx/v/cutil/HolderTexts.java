package com.qmx.v.cutil;

import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * The holder methods of {@link CUtil}. A call from native code into the JVM
 * (looking at the holder's class, reading or writing a field, making an
 * array) costs several empty native calls, so for a {@link TextHolder} the
 * text comes back through a direct buffer of the calling thread and is stored
 * here; a holder of any other class is filled by the native code through its
 * fields {@code ba1Len} and {@code ba1}, looked up by name, as it always was.
 *
 * <p>Either way the holder ends with {@code ba1Len} the text's length and
 * {@code ba1} an array of exactly those bytes. When {@code ba1} already is
 * such an array (the same text as the last call), it is left in place rather
 * than replaced by an equal new one; an array is never written to once it is
 * in a holder, so one the application kept keeps its bytes.
 */
final class HolderTexts {
    static final int DTMF = 0;
    static final int CALLER_ID = 1;
    static final int LAST_ERR = 2;

    /** Bytes of the largest text (the last error's buffer). */
    private static final int CAPACITY = 512;

    /** The buffer of one thread and its address for the native code. */
    private static final class Scratch {
        final Thread owner = Thread.currentThread();
        final ByteBuffer buffer = ByteBuffer.allocateDirect(CAPACITY).order(ByteOrder.nativeOrder());
        final long address = address(buffer);

        /** A new array of the text's length bytes. */
        byte[] copy(int length) {
            byte[] bytes = new byte[length];
            buffer.get(0, bytes, 0, length);
            return bytes;
        }
    }

    /** Eight bytes of a byte[] at once, in the buffer's (native) byte order. */
    private static final VarHandle LONGS = MethodHandles.byteArrayViewVarHandle(long[].class,
            ByteOrder.nativeOrder());

    /**
     * Whether bytes is exactly the first length bytes of buffer (a buffer in
     * the native byte order), read in place eight bytes at a time.
     */
    static boolean holds(ByteBuffer buffer, byte[] bytes, int length) {
        if (bytes.length != length) {
            return false;
        }
        int i = 0;
        for (; i + Long.BYTES <= length; i += Long.BYTES) {
            if (buffer.getLong(i) != (long) LONGS.get(bytes, i)) {
                return false;
            }
        }
        for (; i < length; i++) {
            if (buffer.get(i) != bytes[i]) {
                return false;
            }
        }
        return true;
    }

    private static final ThreadLocal<Scratch> SCRATCH = ThreadLocal.withInitial(Scratch::new);

    /**
     * The scratch of the thread that called last: found again without the
     * ThreadLocal while one thread does the polling. Its fields are final,
     * so another thread reading it sees its owner and goes to the
     * ThreadLocal for a scratch of its own.
     */
    private static Scratch last;

    private HolderTexts() {
    }

    private static Scratch scratch() {
        Scratch s = last;
        if (s == null || s.owner != Thread.currentThread()) {
            s = SCRATCH.get();
            last = s;
        }
        return s;
    }

    static int fetch(int kind, int ch, Object holder) {
        if (holder == null) {
            throw new NullPointerException("holder");
        }
        // Only the exact class: a subclass may declare fields of the same
        // names, which the lookup by name would find instead.
        if (holder.getClass() != TextHolder.class) {
            return intoHolder(kind, ch, holder);
        }
        Scratch scratch = scratch();
        if (scratch.address == 0) {
            return intoHolder(kind, ch, holder);  // a JVM without direct buffer access
        }
        long packed = fetch(kind, ch, scratch.address);
        int length = (int) (packed >>> 32);
        TextHolder h = (TextHolder) holder;
        byte[] current = h.ba1;
        h.ba1Len = length;
        if (current == null || !holds(scratch.buffer, current, length)) {
            h.ba1 = scratch.copy(length);
        }
        return (int) packed;
    }

    private static native long address(ByteBuffer buffer);

    /** The text into the buffer at address; its length (high) and the result (low). */
    private static native long fetch(int kind, int ch, long address);

    /** The text stored in the holder by the native code, fields looked up by name. */
    private static native int intoHolder(int kind, int ch, Object holder);
}
