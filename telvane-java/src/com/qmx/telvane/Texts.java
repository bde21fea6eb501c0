package com.qmx.telvane;

import java.nio.charset.Charset;
import java.util.Arrays;

/** Conversions between Java strings and the library's GBK byte strings. */
final class Texts {
    static final Charset GBK = Charset.forName("GBK");

    private Texts() {
    }

    /** GBK bytes of text, then the terminating zero byte (and room for extra more bytes). */
    static byte[] terminated(String text, int extra) {
        byte[] bytes = text.getBytes(GBK);
        return Arrays.copyOf(bytes, bytes.length + 1 + extra);
    }

    /** The bytes of buffer[offset, offset + size) before the first zero byte. */
    static byte[] field(byte[] buffer, int offset, int size) {
        int end = offset;
        int limit = Math.min(buffer.length, offset + size);
        while (end < limit && buffer[end] != 0) {
            end++;
        }
        return Arrays.copyOfRange(buffer, offset, end);
    }

    /** The NUL-terminated GBK text at buffer[offset, offset + size). */
    static String decode(byte[] buffer, int offset, int size) {
        return new String(field(buffer, offset, size), GBK);
    }

    static String decode(byte[] buffer) {
        return decode(buffer, 0, buffer.length);
    }
}
