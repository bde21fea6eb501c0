package com.qmx.telvane;

import com.sun.jna.Pointer;
import java.time.OffsetDateTime;

/**
 * One status report from the service centre (SMS-STATUS-REPORT) as
 * {@link ModemPort#readReports} hands it over: whom it is about, how the
 * message fared, when, and which part of which long message it reports on
 * when the port could match it. Immutable.
 */
public final class DeliveryReport {
    /** Size of the native record (TelvaneReport). */
    static final int SIZE = 104;

    /** The range of TP-ST the status lies in. */
    public enum StatusClass {
        /** 0x00-0x1F: transaction completed (received, forwarded unconfirmed, replaced). */
        DELIVERED,
        /** 0x20-0x3F: temporary error, the service centre is still trying. */
        TRYING,
        /** 0x40-0x5F: permanent error, no more attempts. */
        FAILED,
        /** 0x60-0xFF: temporary error, no more attempts. */
        GAVE_UP
    }

    /** Where the report came from. */
    public enum Source {
        /** A +CDS notice carried it. */
        ANNOUNCED,
        /** Read from storage, and deleted there. */
        STORED
    }

    private final int messageRef;
    private final int status;
    private final StatusClass statusClass;
    private final boolean matched;
    private final int longReference;
    private final int part;
    private final int parts;
    private final long longCheck;
    private final Source source;
    private final int storageIndex;
    private final String recipient;
    private final OffsetDateTime submitted;
    private final OffsetDateTime discharged;

    private DeliveryReport(Pointer p, long o) {
        messageRef = p.getInt(o);
        status = p.getInt(o + 4);
        int cls = p.getInt(o + 8);
        statusClass = StatusClass.values()[Math.max(0, Math.min(cls, 3))];
        matched = p.getInt(o + 20) == 1;
        longReference = p.getInt(o + 24);
        part = p.getInt(o + 28);
        parts = p.getInt(o + 32);
        longCheck = p.getInt(o + 36) & 0xFFFFFFFFL;
        source = p.getInt(o + 40) == 2 ? Source.STORED : Source.ANNOUNCED;
        storageIndex = p.getInt(o + 44);
        recipient = Texts.decode(p.getByteArray(o + 64, 24));
        submitted = ReportTimes.read(p, o + 88);
        discharged = ReportTimes.read(p, o + 96);
    }

    static DeliveryReport decode(Pointer p, long offset) {
        return new DeliveryReport(p, offset);
    }

    /** TP-MR: the +CMGS reference of the part it reports on. */
    public int messageRef() {
        return messageRef;
    }

    /** TP-ST as received (0..255). */
    public int status() {
        return status;
    }

    public StatusClass statusClass() {
        return statusClass;
    }

    /** DELIVERED, PENDING (the service centre still tries) or FAILED. */
    public DeliveryState state() {
        switch (statusClass) {
        case DELIVERED:
            return DeliveryState.DELIVERED;
        case TRYING:
            return DeliveryState.PENDING;
        default:
            return DeliveryState.FAILED;
        }
    }

    /** TP-RA: '+' and the digits for an international number. */
    public String recipient() {
        return recipient;
    }

    /** TP-SCTS: when the service centre took the message; null when the report's stamp is unusable. */
    public OffsetDateTime submitted() {
        return submitted;
    }

    /** TP-DT: when it was delivered, or the last attempt or failure; null when unusable. */
    public OffsetDateTime discharged() {
        return discharged;
    }

    /** True when the port matched it to a part it sent with a report asked. */
    public boolean matched() {
        return matched;
    }

    /** Matched: the concatenation reference of that long message; -1 otherwise. */
    public int longReference() {
        return longReference;
    }

    /** Matched: the 1-based part number; 0 otherwise. */
    public int part() {
        return part;
    }

    /** Matched: the parts of that long message; 0 otherwise. */
    public int parts() {
        return parts;
    }

    /** True when it reports on a part of that message (sent on the port that read the report). */
    public boolean isFor(LongSendResult sent) {
        return matched && sent.parts() > 0 && longReference == sent.reference() && parts == sent.parts()
                && longCheck == sent.check();
    }

    public Source source() {
        return source;
    }

    /** STORED: the storage index it was read from; -1 otherwise. */
    public int storageIndex() {
        return storageIndex;
    }

    @Override
    public String toString() {
        return "DeliveryReport[recipient=" + recipient + ", messageRef=" + messageRef + ", status=" + status + " "
                + state() + ", discharged=" + discharged + (matched ? ", part " + part + "/" + parts : "") + "]";
    }
}
