package com.qmx.v.cutil;

import com.sun.jna.Library;
import com.sun.jna.Memory;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import com.sun.jna.Structure;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** The simulated driver's control interface, called through JNA. */
public final class UboxSim {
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

        public String dialledText() {
            return cString(dialled);
        }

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

    static final Lib LIB = Native.load("phonic_ubox", Lib.class);

    private UboxSim() {
    }

    /** Box list in the simulator's text form, for the next start. */
    public static void configure(String text) {
        if (LIB.ubox_sim_configure_text(text) != 0) {
            throw new IllegalArgumentException("bad box list: " + text);
        }
    }

    /** Boxes with these handles and exact 8-byte serial numbers, for the next start. */
    public static void configureSerials(int[] handles, byte[][] serials) {
        final int size = 24; // handle, serial[8], serial_fails, alarm, announce_delay_ms
        Memory boxes = new Memory((long) size * handles.length);
        boxes.clear();
        for (int i = 0; i < handles.length; i++) {
            boxes.setInt((long) i * size, handles[i]);
            boxes.write((long) i * size + 4, Arrays.copyOf(serials[i], 8), 0, 8);
        }
        if (LIB.ubox_sim_configure(boxes, handles.length) != 0) {
            throw new IllegalArgumentException("box list refused");
        }
    }

    /** Runs one script line (ring 101, cid 101 123, dtmf 101 12#, offhook 101 ...). */
    public static void run(String line) {
        if (LIB.ubox_sim_run_line(line) != 0) {
            throw new IllegalStateException("script line failed: " + line);
        }
    }

    /** Runs a script line and waits until its events have been handled. */
    public static void event(String line) {
        run(line);
        waitIdle();
    }

    public static void waitIdle() {
        if (LIB.ubox_sim_wait_idle(5000) != 0) {
            throw new IllegalStateException("driver events not delivered in time");
        }
    }

    public static Record record(int handle) {
        Record r = new Record();
        if (LIB.ubox_sim_get_record(handle, r) != 0) {
            throw new IllegalArgumentException("unknown box " + handle);
        }
        return r;
    }

    public static boolean isOpen() {
        return LIB.ubox_sim_is_open() != 0;
    }

    public static void reset() {
        LIB.ubox_sim_reset();
    }
}
