package com.qmx.demo;

import com.sun.jna.Library;
import com.sun.jna.Memory;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import com.sun.jna.Structure;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The simulated phone-box driver's control interface: what it recorded of
 * the engine's calls, and the boxes, events and results it plays. Only the
 * simulator has it; with the real driver the console does without.
 */
public final class SimulatedDriver {
    /** What the engine asked of one box (layout of ubox_sim_record). */
    @Structure.FieldOrder({"dialled", "dial_count", "rec_path", "rec_value", "recording",
            "rec_start_count", "rec_stop_count", "hookoff_vol", "set_vol_count",
            "get_vol_count", "agc", "agc_count", "voltage_reports", "voltage_start_count",
            "voltage_stop_count", "serial_reads"})
    public static class Record extends Structure {
        public byte[] dialled = new byte[256];
        public int dial_count;
        public byte[] rec_path = new byte[512];
        public int rec_value;
        public int recording;
        public int rec_start_count;
        public int rec_stop_count;
        public int hookoff_vol;
        public int set_vol_count;
        public int get_vol_count;
        public int agc;
        public int agc_count;
        public int voltage_reports;
        public int voltage_start_count;
        public int voltage_stop_count;
        public int serial_reads;

        /** Everything dialled on the box so far. */
        public String dialledText() {
            return cString(dialled);
        }

        /** Path of the last recording started. */
        public String recPathText() {
            return cString(rec_path);
        }

        private static String cString(byte[] bytes) {
            int n = 0;
            while (n < bytes.length && bytes[n] != 0) {
                n++;
            }
            return new String(bytes, 0, n, StandardCharsets.ISO_8859_1);
        }
    }

    interface Lib extends Library {
        int ubox_sim_configure(Pointer boxes, int count);
        int ubox_sim_configure_text(String text);
        int ubox_sim_wait_idle(int timeoutMs);
        int ubox_sim_run_line(String line);
        int ubox_sim_get_record(int handle, Record out);
        void ubox_sim_set_result(int ordinal, int result);
        void ubox_sim_reset();
        int ubox_sim_is_open();
    }

    private final Lib lib;

    private SimulatedDriver(Lib lib) {
        this.lib = lib;
    }

    /** The simulator's control interface, or null when the driver is not the simulator. */
    public static SimulatedDriver find() {
        try {
            return new SimulatedDriver(Native.load("phonic_ubox", Lib.class));
        } catch (UnsatisfiedLinkError e) {
            return null;
        }
    }

    /** Everything dialled on the box so far, or null for an unknown box. */
    String dialled(int handle) {
        try {
            return record(handle).dialledText();
        } catch (IllegalArgumentException | UnsatisfiedLinkError e) {
            return null;
        }
    }

    /** What the engine asked of the box with this handle so far. */
    public Record record(int handle) {
        Record r = new Record();
        if (lib.ubox_sim_get_record(handle, r) != 0) {
            throw new IllegalArgumentException("unknown box " + handle);
        }
        return r;
    }

    /** Box list in the simulator's text form, for the next start. */
    public void configure(String text) {
        if (lib.ubox_sim_configure_text(text) != 0) {
            throw new IllegalArgumentException("bad box list: " + text);
        }
    }

    /** Boxes with these handles and exact 8-byte serial numbers, for the next start. */
    public void configureSerials(int[] handles, byte[][] serials) {
        final int size = 24; // handle, serial[8], serial_fails, alarm, announce_delay_ms
        Memory boxes = new Memory((long) size * handles.length);
        boxes.clear();
        for (int i = 0; i < handles.length; i++) {
            boxes.setInt((long) i * size, handles[i]);
            boxes.write((long) i * size + 4, Arrays.copyOf(serials[i], 8), 0, 8);
        }
        if (lib.ubox_sim_configure(boxes, handles.length) != 0) {
            throw new IllegalArgumentException("box list refused");
        }
    }

    /** Runs one script line (ring 101, cid 101 123, dtmf 101 12#, offhook 101 ...). */
    public void run(String line) {
        if (lib.ubox_sim_run_line(line) != 0) {
            throw new IllegalStateException("script line failed: " + line);
        }
    }

    /** Runs a script line and waits until its events have been handled. */
    public void event(String line) {
        run(line);
        waitIdle();
    }

    /** Waits (at most 5 s) until every queued event has been handled. */
    public void waitIdle() {
        if (lib.ubox_sim_wait_idle(5000) != 0) {
            throw new IllegalStateException("driver events not delivered in time");
        }
    }

    /** Makes the entry point with this ordinal return result, until {@link #reset}. */
    public void setResult(int ordinal, int result) {
        lib.ubox_sim_set_result(ordinal, result);
    }

    /** True while the driver is open. */
    public boolean isOpen() {
        return lib.ubox_sim_is_open() != 0;
    }

    /** Forgets records and results and restores the default boxes (driver closed only). */
    public void reset() {
        lib.ubox_sim_reset();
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
