package com.qmx.v.cutil;

import java.util.Arrays;

/** Receives a text from a {@link CUtil} native: its bytes and their count. */
public class TextHolder {
    /** Number of bytes of the text. */
    public int ba1Len;
    /** The text's bytes (GBK), without a terminating zero byte. */
    public byte[] ba1;

    /** A copy of the text's bytes; empty before the first native call. */
    public byte[] bytes() {
        return ba1 == null ? new byte[0] : Arrays.copyOf(ba1, Math.min(ba1Len, ba1.length));
    }

    /** The text decoded from GBK. */
    public String text() {
        return new String(bytes(), CUtil.GBK);
    }

    @Override
    public String toString() {
        return text();
    }
}
