package com.qmx.telvane;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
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

    /**
     * UTF-8 bytes of text, then the terminating zero byte.
     *
     * @throws IllegalArgumentException when text holds a NUL character (the
     *         library would end the text there) or a surrogate without its
     *         other half (no UTF-8 form)
     */
    static byte[] utf8Terminated(String text, String what) {
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == 0) {
                throw new IllegalArgumentException(what + " holds a NUL character at index " + i);
            }
            if (Character.isHighSurrogate(c) && i + 1 < text.length() && Character.isLowSurrogate(text.charAt(i + 1))) {
                i++;
            } else if (Character.isSurrogate(c)) {
                throw new IllegalArgumentException(what + " holds an unpaired surrogate at index " + i);
            }
        }
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        return Arrays.copyOf(bytes, bytes.length + 1);
    }

    /** The UTF-16 index in text of the character that begins at UTF-8 byte offset utf8Offset. */
    static int charIndex(String text, int utf8Offset) {
        int bytes = 0;
        int i = 0;
        while (i < text.length() && bytes < utf8Offset) {
            int cp = text.codePointAt(i);
            bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
            i += Character.charCount(cp);
        }
        return i;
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
