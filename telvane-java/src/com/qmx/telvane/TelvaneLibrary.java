package com.qmx.telvane;

import com.sun.jna.Function;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;
import com.sun.jna.Structure;

/**
 * The exports of the Telvane library as JNA sees them. Every text is a
 * NUL-terminated byte string in GBK; byte arrays are copied to native memory
 * for the call and back afterwards, so the library never keeps a pointer.
 */
interface TelvaneLibrary extends Library {
    String NAME = "Telvane";

    TelvaneLibrary INSTANCE = Native.load(NAME, TelvaneLibrary.class);

    Pointer hOpenComm(byte[] portName);

    int bCloseComm(Pointer port);

    int GetVerInfo(byte[] buffer);

    int bAutoInit(Pointer port, byte[] modemInfo, int textMode, byte[] status);

    int bClrSIM(Pointer port, int unused);

    int bSendMsg(Pointer port, byte[] text, byte[] number, byte[] smsc, byte[] rest, int unused,
            byte[] status);

    int iRecvMsg(Pointer port, byte[] result, int textMode, int unused);

    int bSendWapPush(Pointer port, byte[] number, byte[] title, byte[] url, byte[] status);

    // Responsive mode. The structures go by reference and are read back after the call.

    int bSetResponsive(Pointer port, int on);

    int bSetTimeouts(Pointer port, int commandMs, int submitMs);

    int bGetResult(Pointer port, TelvaneResult result);

    int bGetCounters(Pointer port, TelvaneCounters counters);

    int iWaitNotice(Pointer port, int timeoutMs, TelvaneNotice notice);

    /** TelvaneResult, packed: 36 bytes. */
    @Structure.FieldOrder({"code", "error", "messageRef", "command"})
    class TelvaneResult extends Structure {
        public static final int SIZE = 36;

        public int code;
        public int error;
        public int messageRef;
        public byte[] command = new byte[24];

        public TelvaneResult() {
            super(ALIGN_NONE);
        }
    }

    /** TelvaneCounters, packed: 20 bytes of unsigned 32-bit counters. */
    @Structure.FieldOrder({"resetsHandled", "noticesQueued", "noticesDropped", "noticesIgnored", "simBusyRetries"})
    class TelvaneCounters extends Structure {
        public static final int SIZE = 20;

        public int resetsHandled;
        public int noticesQueued;
        public int noticesDropped;
        public int noticesIgnored;
        public int simBusyRetries;

        public TelvaneCounters() {
            super(ALIGN_NONE);
        }
    }

    /** TelvaneNotice, packed: 480 bytes. */
    @Structure.FieldOrder({"kind", "index", "storage", "header", "pdu"})
    class TelvaneNotice extends Structure {
        public static final int SIZE = 480;
        public static final int PDU_SIZE = 400;

        public int kind;
        public int index;
        public byte[] storage = new byte[8];
        public byte[] header = new byte[64];
        public byte[] pdu = new byte[PDU_SIZE];

        public TelvaneNotice() {
            super(ALIGN_NONE);
        }
    }

    // Long messages. The UTF-8 texts are NUL-terminated byte arrays.

    int iPlanLongMsg(byte[] utf8, TelvanePlan plan);

    int iSendLongMsg(Pointer port, byte[] utf8, byte[] number, byte[] smsc, int flags, TelvaneLongSend state);

    int iPlanLongMsgEx(byte[] utf8, int flags, TelvanePlan plan);

    // Long messages received and delivery reports: arrays of packed records
    // in native memory, read by offset (LongMessage, DeliveryReport, LongDelivery).

    int iRecvLongMsg(Pointer port, Pointer messages, int capacity);

    int bSetLongRecvTimeout(Pointer port, int ms);

    int iReadReports(Pointer port, Pointer reports, int capacity, int flags);

    int iLongMsgDelivery(Pointer port, TelvaneLongSend state, Pointer delivery);

    /** TelvanePlan, packed: 80 bytes. */
    @Structure.FieldOrder({"result", "encoding", "parts", "badOffset", "size", "offset"})
    class TelvanePlan extends Structure {
        public static final int SIZE = 80;

        public int result;
        public int encoding;
        public int parts;
        public int badOffset;
        public short[] size = new short[LONG_MAX_PARTS];
        public short[] offset = new short[LONG_MAX_PARTS];

        public TelvanePlan() {
            super(ALIGN_NONE);
        }
    }

    /** TelvaneLongSend, packed: 92 bytes; zero before the first call. */
    @Structure.FieldOrder({"reference", "parts", "sent", "failedPart", "code", "error", "check", "messageRef"})
    class TelvaneLongSend extends Structure {
        public static final int SIZE = 92;

        public int reference;
        public int parts;
        public int sent;
        public int failedPart;
        public int code;
        public int error;
        public int check;
        public int[] messageRef = new int[LONG_MAX_PARTS];

        public TelvaneLongSend() {
            super(ALIGN_NONE);
        }
    }

    /** TELVANE_LONG_MAX_PARTS. */
    int LONG_MAX_PARTS = 16;
    /** TELVANE_LONG_STATUS_REPORT. */
    int LONG_STATUS_REPORT = 1;
    /** TELVANE_LONG_REF16. */
    int LONG_REF16 = 2;
    /** TELVANE_REPORTS_LIST_STORAGE. */
    int REPORTS_LIST_STORAGE = 1;

    /**
     * The raw write and read are exported under their C++ (Itanium ABI) names;
     * the plain name is tried as well for a build that exports it.
     */
    static Function rawFunction(String mangled, String plain) {
        NativeLibrary lib = NativeLibrary.getInstance(NAME);
        try {
            return lib.getFunction(mangled);
        } catch (UnsatisfiedLinkError e) {
            return lib.getFunction(plain);
        }
    }
}
