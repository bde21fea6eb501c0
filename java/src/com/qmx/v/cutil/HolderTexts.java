package com.qmx.v.cutil;

import java.nio.ByteBuffer;
import java.util.Arrays;

/**
 * The holder methods of {@link CUtil}. A call from native code into the JVM
 * (looking at the holder's class, reading or writing a field, making an
 * array) costs several empty native calls, so for a {@link TextHolder} the
 * text comes back through a direct buffer of the calling thread, and only
 * when it changed since that thread last read it (KivoCore's
 * {@code kivo_readText}); the thread keeps the last text of each line and
 * kind, and this class stores it in the holder. A holder of any other class
 * is filled by the native code through its fields {@code ba1Len} and
 * {@code ba1}, looked up by name, as it always was.
 *
 * <p>Either way the holder ends with {@code ba1Len} the text's length and
 * {@code ba1} an array of exactly those bytes. When {@code ba1} already is
 * such an array (the same text as the last call), it is left in place rather
 * than replaced by an equal new one; an array is never written to once it is
 * in a holder, so one the application kept keeps its bytes, and one the
 * application changed is replaced.
 */
final class HolderTexts {
    static final int DTMF = 0;
    static final int CALLER_ID = 1;
    static final int LAST_ERR = 2;

    /** Bytes of the buffer: more than the largest text (the last error's 256). */
    private static final int CAPACITY = 512;
    private static final int CHANNELS = 8;
    /** KivoCore's version that no text has. */
    private static final int ANY_VERSION = 1;
    /** readChanged's flags (jni_util.hpp has the same). */
    private static final long CHANGED = 1L << 48;
    private static final long FAILED = 1L << 49;
    private static final byte[] EMPTY = new byte[0];

    /**
     * The buffer of one thread, its address for the native code, and the
     * last text of each line's DTMF digits and caller number and of the last
     * error, with its version, as this thread read them.
     */
    private static final class Scratch {
        final Thread owner = Thread.currentThread();
        final ByteBuffer buffer = ByteBuffer.allocateDirect(CAPACITY);
        final long address = address(buffer);
        final int[] versions = new int[2 * CHANNELS + 1];
        final byte[][] texts = new byte[2 * CHANNELS + 1][];

        Scratch() {
            Arrays.fill(versions, ANY_VERSION);
            Arrays.fill(texts, EMPTY);
        }

        /** A new array of the text's length bytes. */
        byte[] copy(int length) {
            byte[] bytes = new byte[length];
            buffer.get(0, bytes, 0, length);
            return bytes;
        }
    }

    /** Where a text is kept in a Scratch; -1 for a channel outside the table. */
    static int slot(int kind, int ch) {
        if (kind == LAST_ERR) {
            return 2 * CHANNELS;
        }
        return ch >= 0 && ch < CHANNELS && (kind == DTMF || kind == CALLER_ID) ? kind * CHANNELS + ch : -1;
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
        int slot = slot(kind, ch);
        // Nothing kept for a channel outside the table: KivoCore refuses it.
        int version = slot < 0 ? ANY_VERSION : scratch.versions[slot];
        long read = readChanged(kind, ch, scratch.address, CAPACITY, version);
        byte[] text;
        if ((read & FAILED) != 0) {
            text = EMPTY;
        } else if ((read & CHANGED) != 0) {
            text = scratch.copy((int) (read >>> 32) & 0xFFFF);
            if (slot >= 0) {
                scratch.versions[slot] = (int) read;
                scratch.texts[slot] = text;
            }
        } else {
            text = scratch.texts[slot];
        }
        TextHolder h = (TextHolder) holder;
        byte[] current = h.ba1;
        h.ba1Len = text.length;
        if (current == null || !Arrays.equals(current, text)) {
            h.ba1 = text.clone();  // the kept text itself never leaves this class
        }
        return (read & FAILED) != 0 ? -1 : 0;
    }

    private static native long address(ByteBuffer buffer);

    /**
     * kivo_readText(kind, ch, version) into the buffer at address: 0 when the
     * text is still at version; FAILED when it gives -1; else CHANGED, the
     * length in bits 32..47 and the new version in the low 32 bits.
     */
    private static native long readChanged(int kind, int ch, long address, int capacity, int version);

    /** The text stored in the holder by the native code, fields looked up by name. */
    private static native int intoHolder(int kind, int ch, Object holder);
}
