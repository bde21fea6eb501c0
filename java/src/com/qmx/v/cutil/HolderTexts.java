package com.qmx.v.cutil;

import java.nio.ByteBuffer;
import java.util.Arrays;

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

    /** The calling thread's buffer, its address for the native code, and a heap copy. */
    private static final class Scratch {
        final ByteBuffer buffer = ByteBuffer.allocateDirect(CAPACITY);
        final long address = address(buffer);
        final byte[] bytes = new byte[CAPACITY];
    }

    private static final ThreadLocal<Scratch> SCRATCH = ThreadLocal.withInitial(Scratch::new);

    private HolderTexts() {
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
        Scratch scratch = SCRATCH.get();
        if (scratch.address == 0) {
            return intoHolder(kind, ch, holder);  // a JVM without direct buffer access
        }
        long packed = fetch(kind, ch, scratch.address);
        int length = (int) (packed >>> 32);
        byte[] text = scratch.bytes;
        scratch.buffer.get(0, text, 0, length);
        TextHolder h = (TextHolder) holder;
        byte[] current = h.ba1;
        boolean same = current != null && current.length == length
                && Arrays.equals(current, 0, length, text, 0, length);
        h.ba1Len = length;
        h.ba1 = same ? current : Arrays.copyOf(text, length);
        return (int) packed;
    }

    private static native long address(ByteBuffer buffer);

    /** The text into the buffer at address; its length (high) and the result (low). */
    private static native long fetch(int kind, int ch, long address);

    /** The text stored in the holder by the native code, fields looked up by name. */
    private static native int intoHolder(int kind, int ch, Object holder);
}
