package com.qmx.telvane;

import com.sun.jna.Pointer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.EnumSet;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;

/**
 * One message as {@link ModemPort#receiveLong} hands it over: a message not
 * concatenated, or a concatenated set put together from its parts (complete,
 * or incomplete after its time-out, with the missing parts named). Immutable.
 */
public final class LongMessage {
    /** Size of the native record (TelvaneLongMsg). */
    static final int SIZE = 5250;
    private static final int TEXT_SIZE = 5120;

    /** What the record holds. */
    public enum Kind {
        /** A message not concatenated, or a set with every part. */
        COMPLETE,
        /** A set handed over without all its parts ({@link #missingParts()}; the flags say why). */
        INCOMPLETE,
        /** A stored entry that is no readable SMS-DELIVER: {@link #text()} holds its PDU as hex. */
        UNDECODABLE
    }

    /** The alphabet of the first part (TP-DCS). */
    public enum Encoding {
        GSM7,
        UCS2,
        /** 8-bit data (or a reserved coding): {@link #text()} holds the octets as hex, {@link #data()} the octets. */
        DATA
    }

    /** Why a set came as it did (TELVANE_RECV_* flags). */
    public enum Flag {
        /** The header used a 16-bit reference. */
        REFERENCE16(0x01),
        /** Incomplete: it stayed incomplete for the port's time-out. */
        TIMED_OUT(0x02),
        /** Incomplete: the port's table of open sets was full. */
        EVICTED(0x04),
        /** Incomplete: a part number came again with other content (a new set with the same key). */
        COLLISION(0x08),
        /** The concatenation header was unusable: the part came on its own. */
        BAD_HEADER(0x10),
        /** The parts differ in alphabet: each was read in its own. */
        MIXED(0x20),
        /** The text did not fit and was cut at a character boundary. */
        CUT(0x40);

        final int bit;

        Flag(int bit) {
            this.bit = bit;
        }
    }

    private final Kind kind;
    private final Encoding encoding;
    private final Set<Flag> flags;
    private final int parts;
    private final int received;
    private final int reference;
    private final List<Integer> missing;
    private final int protocolId;
    private final int codingScheme;
    private final String sender;
    private final String timestamp;
    private final String text;

    private LongMessage(Pointer p, long o) {
        int k = p.getInt(o);
        kind = k == 1 ? Kind.INCOMPLETE : k == 2 ? Kind.UNDECODABLE : Kind.COMPLETE;
        int enc = p.getInt(o + 4);
        encoding = enc == 8 ? Encoding.UCS2 : enc == 0 ? Encoding.GSM7 : Encoding.DATA;
        int bits = p.getInt(o + 8);
        EnumSet<Flag> f = EnumSet.noneOf(Flag.class);
        for (Flag flag : Flag.values()) {
            if ((bits & flag.bit) != 0) {
                f.add(flag);
            }
        }
        flags = Collections.unmodifiableSet(f);
        parts = p.getInt(o + 12);
        received = p.getInt(o + 16);
        reference = p.getInt(o + 20);
        int missingBits = p.getInt(o + 24);
        List<Integer> m = new ArrayList<>();
        for (int n = 1; n <= 32; n++) {
            if ((missingBits & (1 << (n - 1))) != 0) {
                m.add(n);
            }
        }
        missing = Collections.unmodifiableList(m);
        protocolId = p.getByte(o + 28) & 0xFF;
        codingScheme = p.getByte(o + 29) & 0xFF;
        sender = utf8(p.getByteArray(o + 62, 40));
        timestamp = utf8(p.getByteArray(o + 102, 24));
        int length = Math.max(0, Math.min(p.getInt(o + 126), TEXT_SIZE));
        text = utf8(p.getByteArray(o + 130, length));
    }

    /** The bytes before the first zero byte, as UTF-8. */
    private static String utf8(byte[] b) {
        int end = 0;
        while (end < b.length && b[end] != 0) {
            end++;
        }
        return new String(b, 0, end, StandardCharsets.UTF_8);
    }

    static LongMessage decode(Pointer p, long offset) {
        return new LongMessage(p, offset);
    }

    public Kind kind() {
        return kind;
    }

    /** True when a set came without all its parts. */
    public boolean incomplete() {
        return kind == Kind.INCOMPLETE;
    }

    public Encoding encoding() {
        return encoding;
    }

    public Set<Flag> flags() {
        return flags;
    }

    /** Parts the set announced; 1 for a message not concatenated. */
    public int parts() {
        return parts;
    }

    /** Different parts in {@link #text()}. */
    public int receivedParts() {
        return received;
    }

    /** The concatenation reference; -1 for a message not concatenated. */
    public int reference() {
        return reference;
    }

    /** Incomplete: the 1-based numbers of the parts that never came; empty otherwise. */
    public List<Integer> missingParts() {
        return missing;
    }

    /** TP-PID of the first part. */
    public int protocolId() {
        return protocolId;
    }

    /** TP-DCS of the first part. */
    public int codingScheme() {
        return codingScheme;
    }

    /** TP-OA: '+' and the digits for an international number, or an alphanumeric sender. */
    public String sender() {
        return sender;
    }

    /** TP-SCTS of the first part, "yy/MM/dd,hh:mm:ss+zz" (zz in quarter hours). */
    public String timestamp() {
        return timestamp;
    }

    /** The text of the parts in order; DATA: the octets as upper-case hex; UNDECODABLE: the PDU as listed. */
    public String text() {
        return text;
    }

    /** DATA: the user data octets of the parts in order; else the text's UTF-8 bytes. */
    public byte[] data() {
        if (encoding == Encoding.DATA && kind != Kind.UNDECODABLE && text.length() % 2 == 0) {
            try {
                return HexFormat.of().parseHex(text);
            } catch (IllegalArgumentException e) {
                // not hex after all: fall through to the bytes of the text
            }
        }
        return text.getBytes(StandardCharsets.UTF_8);
    }

    @Override
    public String toString() {
        return "LongMessage[" + kind + ", from " + sender + " at " + timestamp + ", " + received + "/" + parts
                + " parts" + (missing.isEmpty() ? "" : ", missing " + missing) + ", text=" + text + "]";
    }
}
