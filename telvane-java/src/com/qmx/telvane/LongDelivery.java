package com.qmx.telvane;

import com.sun.jna.Pointer;
import java.time.OffsetDateTime;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The delivery state of a long message sent by {@link ModemPort#sendLong},
 * from the reports the port has read ({@link ModemPort#deliveryOf}): the whole
 * counts as delivered when every part is, as failed when any part failed.
 * Immutable.
 */
public final class LongDelivery {
    /** Size of the native record (TelvaneDelivery). */
    static final int SIZE = 192;

    private final DeliveryState overall;
    private final int parts;
    private final int delivered;
    private final int failed;
    private final List<DeliveryState> states;
    private final List<Integer> statuses;
    private final List<OffsetDateTime> discharged;

    private LongDelivery(Pointer p) {
        overall = DeliveryState.of(p.getInt(0));
        parts = Math.max(0, Math.min(p.getInt(4), TelvaneLibrary.LONG_MAX_PARTS));
        delivered = p.getInt(8);
        failed = p.getInt(12);
        List<DeliveryState> s = new ArrayList<>();
        List<Integer> st = new ArrayList<>();
        List<OffsetDateTime> d = new ArrayList<>();
        for (int i = 0; i < parts; i++) {
            s.add(DeliveryState.of(p.getByte(16 + i)));
            st.add((int) p.getShort(32 + 2L * i));
            d.add(ReportTimes.read(p, 64 + (long) ReportTimes.SIZE * i));
        }
        states = Collections.unmodifiableList(s);
        statuses = Collections.unmodifiableList(st);
        discharged = Collections.unmodifiableList(d);
    }

    static LongDelivery decode(Pointer p, boolean filled) {
        if (!filled) {
            p.clear(SIZE);
        }
        return new LongDelivery(p);
    }

    /** FAILED when any part failed, DELIVERED when every part is, UNKNOWN when any part is unknown, else PENDING. */
    public DeliveryState overall() {
        return overall;
    }

    /** True when every part is delivered. */
    public boolean delivered() {
        return overall == DeliveryState.DELIVERED;
    }

    public int parts() {
        return parts;
    }

    public int deliveredParts() {
        return delivered;
    }

    public int failedParts() {
        return failed;
    }

    /** Per part, in order. */
    public List<DeliveryState> partStates() {
        return states;
    }

    /** Per part: TP-ST of the report that decided its state; -1 none. */
    public List<Integer> partStatuses() {
        return statuses;
    }

    /** Per part: TP-DT of that report; null none. */
    public List<OffsetDateTime> partDischarged() {
        return discharged;
    }

    @Override
    public String toString() {
        return "LongDelivery[" + overall + ", " + delivered + "/" + parts + " delivered, " + failed + " failed, parts="
                + states + "]";
    }
}
