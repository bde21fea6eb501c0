package com.qmx.telvane;

/** A Telvane call failed; {@link #status()} is the library's status text, if any. */
public class TelvaneException extends Exception {
    private static final long serialVersionUID = 1L;

    private final String status;

    public TelvaneException(String message, String status) {
        super(status.isEmpty() ? message : message + ": " + status);
        this.status = status;
    }

    /** The status text the library wrote (decoded from GBK), or an empty text. */
    public String status() {
        return status;
    }
}
