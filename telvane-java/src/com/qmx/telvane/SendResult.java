package com.qmx.telvane;

/** Outcome of one bSendMsg: one message sent (or not), and the part of the text left over. */
public final class SendResult {
    private final boolean sent;
    private final String status;
    private final String number;
    private final String rest;

    SendResult(boolean sent, String status, String number, String rest) {
        this.sent = sent;
        this.status = status;
        this.number = number;
        this.rest = rest;
    }

    /** True exactly when the modem confirmed the submission with +CMGS:. */
    public boolean sent() {
        return sent;
    }

    /**
     * The library's status text: "发送成功" on success, a refusal text, or the
     * dialogue trail (commands sent, then "+CMS ERROR" when the modem refused).
     */
    public String status() {
        return status;
    }

    /** The destination as the library used it (a country prefix may have been put in front). */
    public String number() {
        return number;
    }

    /** The part of the text that did not fit this message; empty when all of it went. */
    public String rest() {
        return rest;
    }

    @Override
    public String toString() {
        return "SendResult[sent=" + sent + ", status=" + status + ", number=" + number + ", rest=" + rest + "]";
    }
}
