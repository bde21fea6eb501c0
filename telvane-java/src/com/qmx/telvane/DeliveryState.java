package com.qmx.telvane;

/** Where a sent part (or a whole long message) stands, from its status reports. */
public enum DeliveryState {
    /** Not known: sent without a status report asked, not sent, or no longer in the port's record. */
    UNKNOWN(0),
    /** Sent with a report asked; no report yet, or only "the service centre is still trying". */
    PENDING(1),
    /** The recipient has it. */
    DELIVERED(2),
    /** The service centre gave up: a permanent error, or a temporary one with no more attempts. */
    FAILED(3);

    private final int value;

    DeliveryState(int value) {
        this.value = value;
    }

    /** The library's number (TELVANE_DELIVERY_*). */
    public int value() {
        return value;
    }

    static DeliveryState of(int value) {
        for (DeliveryState s : values()) {
            if (s.value == value) {
                return s;
            }
        }
        return UNKNOWN;
    }
}
