package com.qmx.telvane;

/**
 * A new-message or status-report notice the modem sent of its own accord,
 * as a responsive port queued it (iWaitNotice). Immutable.
 */
public final class Notice {
    private final NoticeKind kind;
    private final int kindValue;
    private final String storage;
    private final int index;
    private final String header;
    private final String pdu;

    Notice(int kindValue, String storage, int index, String header, String pdu) {
        this.kind = NoticeKind.of(kindValue);
        this.kindValue = kindValue;
        this.storage = storage;
        this.index = index;
        this.header = header;
        this.pdu = pdu;
    }

    static Notice of(TelvaneLibrary.TelvaneNotice n) {
        return new Notice(n.kind, Texts.decode(n.storage), n.index, Texts.decode(n.header), Texts.decode(n.pdu));
    }

    /** What it announces; null only for a number this binding does not know ({@link #kindValue()}). */
    public NoticeKind kind() {
        return kind;
    }

    /** The library's number for {@link #kind()}. */
    public int kindValue() {
        return kindValue;
    }

    /** The storage named by +CMTI / +CDSI, e.g. "SM"; empty for the other kinds. */
    public String storage() {
        return storage;
    }

    /** The storage index named by +CMTI / +CDSI; -1 for the other kinds. */
    public int index() {
        return index;
    }

    /** The notice line itself, e.g. {@code +CMTI: "SM",3} (at most 63 characters). */
    public String header() {
        return header;
    }

    /** The line after +CDS / +CMT (hex PDU in PDU format, at most 399 characters); empty for the other kinds. */
    public String pdu() {
        return pdu;
    }

    @Override
    public String toString() {
        return "Notice[kind=" + (kind != null ? kind.name() : Integer.toString(kindValue)) + ", storage=" + storage
                + ", index=" + index + ", header=" + header + ", pdu=" + pdu + "]";
    }
}
