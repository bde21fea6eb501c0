package com.qmx.telvane;

/** Outcome of one bSendWapPush. */
public final class PushResult {
    private final boolean sent;
    private final String status;

    PushResult(boolean sent, String status) {
        this.sent = sent;
        this.status = status;
    }

    /** True exactly when the modem confirmed the submission with +CMGS:. */
    public boolean sent() {
        return sent;
    }

    /** "发送成功", "发送超时", "+CMS ERROR" or the refusal text of a bad argument. */
    public String status() {
        return status;
    }

    @Override
    public String toString() {
        return "PushResult[sent=" + sent + ", status=" + status + "]";
    }
}
