package com.qmx.telvane;

import java.util.Arrays;

/**
 * Outcome of one call of {@link ModemPort#sendLong} or {@link ModemPort#resume}
 * (iSendLongMsg): how far the message got, the message reference of each part
 * sent and, when a part was refused, which and why. A snapshot; the progress
 * itself stays with the message for {@link ModemPort#resume}.
 */
public final class LongSendResult {
    private final LongSend send;
    private final String text;
    private final String number;
    private final boolean statusReport;
    private final boolean reference16;
    private final boolean done;
    private final int reference;
    private final int parts;
    private final int sent;
    private final int failedPart;
    private final ResultCode code;
    private final int error;
    private final long check;
    private final int[] messageRefs;
    private final Result result;

    LongSendResult(LongSend send, String text, String number, boolean done, Result result) {
        TelvaneLibrary.TelvaneLongSend s = send.state;
        this.send = send;
        this.text = text;
        this.number = number;
        this.statusReport = (send.flags & TelvaneLibrary.LONG_STATUS_REPORT) != 0;
        this.reference16 = (send.flags & TelvaneLibrary.LONG_REF16) != 0;
        this.done = done;
        this.reference = s.reference;
        this.parts = s.parts;
        this.sent = s.sent;
        this.failedPart = s.failedPart;
        // A call refused before the first part leaves a fresh state: the port's result tells why.
        this.code = s.parts == 0 ? result.code() : ResultCode.of(s.code);
        this.error = s.parts == 0 ? result.error() : s.error;
        this.check = s.check & 0xFFFFFFFFL;
        this.messageRefs = Arrays.copyOf(s.messageRef, Math.max(0, Math.min(s.parts, s.messageRef.length)));
        this.result = result;
    }

    LongSend send() {
        return send;
    }

    /** True when every part has been sent (now or by an earlier call). */
    public boolean done() {
        return done;
    }

    public String text() {
        return text;
    }

    /** The destination as given (the library may send it with 86 in front). */
    public String number() {
        return number;
    }

    /** True when a status report was asked for each part. */
    public boolean statusReport() {
        return statusReport;
    }

    /** True when the parts carry a 16-bit concatenation reference. */
    public boolean reference16() {
        return reference16;
    }

    /** The concatenation reference of the set (0..255, or 0..65535 with {@link #reference16()}); -1 when nothing was ever sent. */
    public int reference() {
        return parts == 0 ? -1 : reference;
    }

    /** Parts of the message; 0 when the call was refused before the first part. */
    public int parts() {
        return parts;
    }

    /** Parts sent so far, by this call and earlier ones. */
    public int sent() {
        return sent;
    }

    /** The 1-based number of the part the call stopped at; 0 when none failed. */
    public int failedPart() {
        return failedPart;
    }

    /** How the call ended: DONE, or why the failed part (or the whole call, REFUSED) did not go. */
    public ResultCode code() {
        return code;
    }

    /** The +CMS/+CME ERROR number of the failed part; -1 when there was none. */
    public int error() {
        return error;
    }

    /** The library's fingerprint of text, number, service centre and flags. */
    public long check() {
        return check;
    }

    /** The +CMGS reference of each part, -1 for a part not sent yet. */
    public int[] messageRefs() {
        return messageRefs.clone();
    }

    /** The port's typed result of the call (bGetResult). */
    public Result result() {
        return result;
    }

    @Override
    public String toString() {
        return "LongSendResult[done=" + done + ", parts=" + parts + ", sent=" + sent + ", reference=" + reference()
                + ", failedPart=" + failedPart + ", code=" + code + ", error=" + error + ", messageRefs="
                + Arrays.toString(messageRefs) + "]";
    }
}
