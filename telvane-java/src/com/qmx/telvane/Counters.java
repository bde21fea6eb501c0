package com.qmx.telvane;

/**
 * What a responsive port has counted since it was switched on (bGetCounters).
 * The native counters are unsigned 32-bit values. Immutable.
 */
public final class Counters {
    private final long resetsHandled;
    private final long noticesQueued;
    private final long noticesDropped;
    private final long noticesIgnored;
    private final long simBusyRetries;

    Counters(long resetsHandled, long noticesQueued, long noticesDropped, long noticesIgnored,
            long simBusyRetries) {
        this.resetsHandled = resetsHandled;
        this.noticesQueued = noticesQueued;
        this.noticesDropped = noticesDropped;
        this.noticesIgnored = noticesIgnored;
        this.simBusyRetries = simBusyRetries;
    }

    static Counters of(TelvaneLibrary.TelvaneCounters c) {
        return new Counters(Integer.toUnsignedLong(c.resetsHandled), Integer.toUnsignedLong(c.noticesQueued),
                Integer.toUnsignedLong(c.noticesDropped), Integer.toUnsignedLong(c.noticesIgnored),
                Integer.toUnsignedLong(c.simBusyRetries));
    }

    /** Modem restarts noticed, after which the settings were applied again. */
    public long resetsHandled() {
        return resetsHandled;
    }

    /** New-message and status-report notices queued for {@link ModemPort#waitNotice}. */
    public long noticesQueued() {
        return noticesQueued;
    }

    /** Queued notices lost to a full queue (32 notices; the oldest go). */
    public long noticesDropped() {
        return noticesDropped;
    }

    /** Other notices (RING, signal reports...) counted and dropped. */
    public long noticesIgnored() {
        return noticesIgnored;
    }

    /** Commands repeated because the SIM was busy. */
    public long simBusyRetries() {
        return simBusyRetries;
    }

    @Override
    public String toString() {
        return "Counters[resetsHandled=" + resetsHandled + ", noticesQueued=" + noticesQueued + ", noticesDropped="
                + noticesDropped + ", noticesIgnored=" + noticesIgnored + ", simBusyRetries=" + simBusyRetries + "]";
    }
}
