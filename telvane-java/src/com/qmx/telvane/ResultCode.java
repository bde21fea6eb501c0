package com.qmx.telvane;

/** How the last call on a responsive port ended ({@link Result#code()}). */
public enum ResultCode {
    /** The call did what it was asked (sent, listed, deleted, initialised). */
    DONE(0),
    /** The modem answered +CMS ERROR: n. */
    CMS_ERROR(1),
    /** The modem answered +CME ERROR: n. */
    CME_ERROR(2),
    /** The modem answered ERROR. */
    ERROR(3),
    /** No final answer within the step's time-out. */
    NO_ANSWER(4),
    /** The line closed (modem unplugged, port gone). */
    LINE_LOST(5),
    /** The library refused the input; nothing was sent. */
    REFUSED(6),
    /** An answer came but lacked what was asked for (e.g. no +CSCA). */
    REPLY_UNUSABLE(7);

    private final int value;

    ResultCode(int value) {
        this.value = value;
    }

    /** The library's number for it (TELVANE_DONE ... TELVANE_REPLY_UNUSABLE). */
    public int value() {
        return value;
    }

    /** The constant for the library's number, or null for a number it does not know. */
    public static ResultCode of(int value) {
        for (ResultCode c : values()) {
            if (c.value == value) {
                return c;
            }
        }
        return null;
    }
}
