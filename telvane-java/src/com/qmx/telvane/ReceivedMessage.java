package com.qmx.telvane;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * One message fetched by iRecvMsg, decoded from its 226-byte record. Texts
 * are GBK in the record, except that a 7-bit message received in PDU format
 * holds GSM alphabet codes, which {@link #text()} translates;
 * {@link #textBytes()} keeps the raw bytes (for 8-bit data messages, whose
 * content is no text).
 */
public final class ReceivedMessage {
    /** Size of one record. */
    public static final int RECORD_SIZE = 226;
    /** Records in the result buffer. */
    public static final int MAX_RECORDS = 51;
    /** Size of the result buffer: the count, then the records. */
    public static final int LIST_SIZE = 4 + MAX_RECORDS * RECORD_SIZE;

    // Field offsets within a record.
    private static final int SMSC = 0;
    private static final int SMSC_SIZE = 16;
    private static final int PEER = 16;
    private static final int PEER_SIZE = 30;
    private static final int PID = 46;
    private static final int DCS = 47;
    private static final int TIMESTAMP = 48;
    private static final int TIMESTAMP_SIZE = 16;
    private static final int TEXT = 64;
    private static final int TEXT_SIZE = 161;
    private static final int INDEX = 225;

    private final String smscNumber;
    private final String peerNumber;
    private final int protocolId;
    private final int codingScheme;
    private final String timestamp;
    private final byte[] textBytes;
    private final char storageIndex;
    private final boolean gsmCodes;

    private ReceivedMessage(String smscNumber, String peerNumber, int protocolId, int codingScheme,
            String timestamp, byte[] textBytes, char storageIndex, boolean gsmCodes) {
        this.smscNumber = smscNumber;
        this.peerNumber = peerNumber;
        this.protocolId = protocolId;
        this.codingScheme = codingScheme;
        this.timestamp = timestamp;
        this.textBytes = textBytes;
        this.storageIndex = storageIndex;
        this.gsmCodes = gsmCodes;
    }

    /**
     * Decodes the record that starts at offset.
     *
     * @param format the format the records were received in (it tells how a 7-bit text is held)
     */
    public static ReceivedMessage decode(byte[] buffer, int offset, MessageFormat format) {
        if (offset < 0 || buffer.length - offset < RECORD_SIZE) {
            throw new IllegalArgumentException("no whole record at offset " + offset);
        }
        return new ReceivedMessage(
                Texts.decode(buffer, offset + SMSC, SMSC_SIZE),
                Texts.decode(buffer, offset + PEER, PEER_SIZE),
                buffer[offset + PID] & 0xFF,
                buffer[offset + DCS] & 0xFF,
                Texts.decode(buffer, offset + TIMESTAMP, TIMESTAMP_SIZE),
                Texts.field(buffer, offset + TEXT, TEXT_SIZE),
                (char) (buffer[offset + INDEX] & 0xFF),
                format == MessageFormat.PDU && buffer[offset + DCS] == 0);
    }

    /**
     * Decodes a whole result buffer: the count (native byte order), then that
     * many records. A count outside 0..51 is clamped, so a damaged buffer never
     * makes this read past its end.
     */
    public static List<ReceivedMessage> decodeList(byte[] buffer, MessageFormat format) {
        if (buffer.length < LIST_SIZE) {
            throw new IllegalArgumentException("result buffer needs " + LIST_SIZE + " bytes");
        }
        int count = ByteBuffer.wrap(buffer, 0, 4).order(ByteOrder.nativeOrder()).getInt();
        count = Math.max(0, Math.min(MAX_RECORDS, count));
        List<ReceivedMessage> out = new ArrayList<>(count);
        for (int i = 0; i < count; i++) {
            out.add(decode(buffer, 4 + i * RECORD_SIZE, format));
        }
        return Collections.unmodifiableList(out);
    }

    /** Service-centre digits (PDU format only; otherwise what the buffer held). */
    public String smscNumber() {
        return smscNumber;
    }

    /** Originator: PDU format digits less a leading 86; text format as the modem shows it. */
    public String peerNumber() {
        return peerNumber;
    }

    /** TP-PID (PDU format only). */
    public int protocolId() {
        return protocolId;
    }

    /** TP-DCS (PDU format only): 0 7-bit, 8 UCS-2, others copied as they came. */
    public int codingScheme() {
        return codingScheme;
    }

    /** Service-centre time stamp, yymmddhhmmsszz. */
    public String timestamp() {
        return timestamp;
    }

    /** The text's bytes as the library stored them, up to the first zero byte. */
    public byte[] textBytes() {
        return textBytes.clone();
    }

    /**
     * The text: decoded from GBK, or from the GSM alphabet for a 7-bit message
     * received in PDU format. (The library ends the text at its first zero
     * byte, so a 7-bit text stops before a GSM '@', whose code is 0.)
     */
    public String text() {
        return gsmCodes ? GsmAlphabet.decode(textBytes) : new String(textBytes, Texts.GBK);
    }

    /** First character of the storage index the message had in the modem. */
    public char storageIndex() {
        return storageIndex;
    }

    @Override
    public String toString() {
        return "ReceivedMessage[index=" + storageIndex + ", from=" + peerNumber + ", time=" + timestamp
                + ", dcs=" + codingScheme + ", text=" + text() + "]";
    }
}
