package com.qmx.telvane;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * How a text goes out as one long message (iPlanLongMsg): the alphabet, the
 * parts and what each carries. Made by {@link Telvane#plan(String)} without a
 * port. Immutable.
 */
public final class LongMessagePlan {
    /** Whether the library would send the text. */
    public enum Outcome {
        /** The text goes out in {@link #parts()} parts. */
        OK(0),
        /** The text is empty. */
        EMPTY(1),
        /** The text is not UTF-8 (not reached from Java: strings are checked before). */
        BAD_UTF8(2),
        /** The text needs more than {@link LongMessagePlan#MAX_PARTS} parts. */
        TOO_LONG(3);

        final int value;

        Outcome(int value) {
            this.value = value;
        }

        static Outcome of(int value) {
            for (Outcome o : values()) {
                if (o.value == value) {
                    return o;
                }
            }
            throw new IllegalStateException("the library planned with an unknown result " + value);
        }
    }

    /** The alphabet of the parts (TP-DCS). */
    public enum Encoding {
        /** GSM 7-bit default alphabet with its extension table (TP-DCS 00). */
        GSM7,
        /** UCS-2, characters outside the basic plane as surrogate pairs (TP-DCS 08). */
        UCS2
    }

    /** The most parts a long message has. */
    public static final int MAX_PARTS = TelvaneLibrary.LONG_MAX_PARTS;

    private final String text;
    private final Outcome outcome;
    private final Encoding encoding;
    private final int[] sizes;
    private final int[] starts;

    private LongMessagePlan(String text, Outcome outcome, Encoding encoding, int[] sizes, int[] starts) {
        this.text = text;
        this.outcome = outcome;
        this.encoding = encoding;
        this.sizes = sizes;
        this.starts = starts;
    }

    static LongMessagePlan of(String text, TelvaneLibrary.TelvanePlan p) {
        Outcome outcome = Outcome.of(p.result);
        int parts = outcome == Outcome.OK ? Math.max(0, Math.min(p.parts, MAX_PARTS)) : 0;
        int[] sizes = new int[parts];
        int[] starts = new int[parts];
        for (int i = 0; i < parts; i++) {
            sizes[i] = p.size[i] & 0xFFFF;
            starts[i] = Texts.charIndex(text, p.offset[i] & 0xFFFF);
        }
        Encoding encoding = p.encoding == 8 ? Encoding.UCS2 : Encoding.GSM7;
        return new LongMessagePlan(text, outcome, encoding, sizes, starts);
    }

    /** The text planned. */
    public String text() {
        return text;
    }

    public Outcome outcome() {
        return outcome;
    }

    /** True when the text can be sent ({@link Outcome#OK}). */
    public boolean ok() {
        return outcome == Outcome.OK;
    }

    /** The alphabet; meaningful when {@link #ok()}. */
    public Encoding encoding() {
        return encoding;
    }

    /** 1..16 when {@link #ok()}, else 0. */
    public int parts() {
        return sizes.length;
    }

    /** Per part: its size in septets (escapes count two) or UTF-16 units. */
    public int[] partSizes() {
        return sizes.clone();
    }

    /** Per part: the index in {@link #text()} (UTF-16) where it begins. */
    public int[] partStarts() {
        return starts.clone();
    }

    /** The text of each part, in order; together they make the whole text. */
    public List<String> partTexts() {
        List<String> out = new ArrayList<>(starts.length);
        for (int i = 0; i < starts.length; i++) {
            out.add(text.substring(starts[i], i + 1 < starts.length ? starts[i + 1] : text.length()));
        }
        return Collections.unmodifiableList(out);
    }

    @Override
    public String toString() {
        return "LongMessagePlan[outcome=" + outcome + ", encoding=" + encoding + ", parts=" + sizes.length
                + ", sizes=" + Arrays.toString(sizes) + "]";
    }
}
