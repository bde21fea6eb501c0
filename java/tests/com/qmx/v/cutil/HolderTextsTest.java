package com.qmx.v.cutil;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.Arrays;
import org.junit.jupiter.api.Test;

/**
 * The comparison that decides whether a holder keeps its array: the text in
 * the thread's direct buffer against the array, for every length a holder
 * text can have and beyond, against Arrays.equals over a heap copy.
 */
class HolderTextsTest {
    @Test
    void holdsAgreesWithArraysEquals() {
        ByteBuffer buffer = ByteBuffer.allocateDirect(512).order(ByteOrder.nativeOrder());
        byte[] text = new byte[512];
        for (int i = 0; i < text.length; i++) {
            text[i] = (byte) (0x31 + i * 7);
        }
        buffer.put(0, text);
        for (int length = 0; length <= 300; length++) {
            byte[] expected = Arrays.copyOf(text, length);
            // The same bytes, an array one byte shorter or longer, and one
            // byte changed at every position in turn.
            checkAgainstReference(buffer, expected, length);
            checkAgainstReference(buffer, Arrays.copyOf(text, Math.max(0, length - 1)), length);
            checkAgainstReference(buffer, Arrays.copyOf(text, length + 1), length);
            for (int at = 0; at < length; at++) {
                byte[] other = expected.clone();
                other[at] ^= (byte) (1 << (at % 8));
                checkAgainstReference(buffer, other, length);
            }
        }
    }

    private static void checkAgainstReference(ByteBuffer buffer, byte[] bytes, int length) {
        byte[] inBuffer = new byte[length];
        buffer.get(0, inBuffer, 0, length);
        assertEquals(Arrays.equals(inBuffer, bytes), HolderTexts.holds(buffer, bytes, length),
                () -> "length " + length + ", array " + Arrays.toString(bytes));
    }
}
