package com.qmx.telvane;

/** What a queued notice announces ({@link Notice#kind()}). */
public enum NoticeKind {
    /** +CMTI: a new message stored at {@link Notice#storage()} / {@link Notice#index()}. */
    MESSAGE(1),
    /** +CDSI: a status report stored at storage / index. */
    REPORT(2),
    /** +CDS: a status report, its PDU in {@link Notice#pdu()}. */
    REPORT_PDU(3),
    /** +CMT: a message handed over without storing, its PDU in {@link Notice#pdu()}. */
    DELIVERED(4);

    private final int value;

    NoticeKind(int value) {
        this.value = value;
    }

    /** The library's number for it (TELVANE_NOTICE_*). */
    public int value() {
        return value;
    }

    /** The constant for the library's number, or null for a number it does not know. */
    public static NoticeKind of(int value) {
        for (NoticeKind k : values()) {
            if (k.value == value) {
                return k;
            }
        }
        return null;
    }
}
