package com.qmx.demo;

import com.sun.jna.Library;
import com.sun.jna.Native;
import java.util.ArrayList;
import java.util.List;

/**
 * What the simulated phone-box driver recorded, read through its control
 * interface. Only the simulator has it; with the real driver the console
 * does without.
 */
final class SimulatedDriver {
    interface Lib extends Library {
        int ubox_sim_get_record(int handle, byte[] record);
    }

    // The record starts with the dialled digits (256 bytes, NUL-terminated);
    // the buffer is larger than the whole record.
    private static final int RECORD_BYTES = 2048;
    private static final int DIALLED_SIZE = 256;

    private final Lib lib;

    private SimulatedDriver(Lib lib) {
        this.lib = lib;
    }

    /** The simulator's control interface, or null when the driver is not the simulator. */
    static SimulatedDriver find() {
        try {
            return new SimulatedDriver(Native.load("phonic_ubox", Lib.class));
        } catch (UnsatisfiedLinkError e) {
            return null;
        }
    }

    /** Everything dialled on the box so far, or null for an unknown box. */
    String dialled(int handle) {
        byte[] record = new byte[RECORD_BYTES];
        try {
            if (lib.ubox_sim_get_record(handle, record) != 0) {
                return null;
            }
        } catch (UnsatisfiedLinkError e) {
            return null;
        }
        int n = 0;
        while (n < DIALLED_SIZE && record[n] != 0) {
            n++;
        }
        return new String(record, 0, n, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    /**
     * Box handles in the order the simulator announces them (UBOX_SIM_BOXES,
     * else its default two boxes), which is the order of the channels.
     */
    static List<Integer> boxHandles() {
        return boxHandles(System.getenv("UBOX_SIM_BOXES"));
    }

    /** The same for a box list in the simulator's text form (null: its default). */
    static List<Integer> boxHandles(String boxes) {
        List<Integer> handles = new ArrayList<>();
        if (boxes == null) {
            handles.add(101);
            handles.add(102);
            return handles;
        }
        for (String box : boxes.split(";")) {
            String h = box.split(":", 2)[0].trim();
            if (h.isEmpty() || box.contains("delay=")) {
                // Announce delays reorder the channels; the mapping is unknown then.
                return new ArrayList<>();
            }
            try {
                handles.add(Integer.parseInt(h));
            } catch (NumberFormatException e) {
                return new ArrayList<>();
            }
        }
        return handles;
    }
}
