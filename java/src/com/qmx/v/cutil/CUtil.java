package com.qmx.v.cutil;

import java.nio.charset.Charset;
import java.util.Arrays;

/**
 * Native methods of the phone-box bridge, implemented by the library {@code kivo}
 * (libkivo.so / kivo.dll) on top of KivoCore.
 *
 * <p>Texts are byte strings in the ANSI code page of a Chinese system (GBK). Texts
 * passed in are {@code byte[]} ending with a zero byte (see {@link #toBytes});
 * texts coming back are stored in a holder object whose class declares the
 * instance fields {@code int ba1Len} and {@code byte[] ba1}, such as
 * {@link TextHolder}.
 *
 * <p>Order of use: {@link #LcStartCtiC} first, then the channel methods, which the
 * application polls, and {@link #LcCloseCtiC} last. Channel state codes of
 * {@link #LcGetChStateC}: 401 no device, 0 idle, 1 off-hook, 2 ringing, 8 line
 * disconnected, 402 device error.
 */
public final class CUtil {
    static {
        System.loadLibrary("kivo");
    }

    /** Code page of every text crossing the bridge. */
    public static final Charset GBK = Charset.forName("GBK");

    public static final int STATE_NO_DEVICE = 401;
    public static final int STATE_DEVICE_ERROR = 402;
    public static final int STATE_IDLE = 0;
    public static final int STATE_OFF_HOOK = 1;
    public static final int STATE_RINGING = 2;
    public static final int STATE_LINE_DOWN = 8;

    private CUtil() {
    }

    /** GBK bytes of the text followed by the terminating zero byte. */
    public static byte[] toBytes(String text) {
        byte[] bytes = text.getBytes(GBK);
        return Arrays.copyOf(bytes, bytes.length + 1);
    }

    // ---- Phone boxes ----

    /**
     * Starts the engine and returns 0, or -1 with the reason for
     * {@link #LcGetLastErrMsgC}. sleep: seconds to wait for the boxes, 0 for no
     * wait, negative to poll until the first box is idle. The lists are
     * comma-separated: box names (at least one), off-hook volumes and recording
     * modes, one value per channel.
     */
    public static native int LcStartCtiC(int sleep, byte[] names, byte[] hookoffVolumes,
            byte[] recordingModes);

    public static native int LcCloseCtiC();

    public static native int LcGetMaxChC();

    /** Number of phone boxes; the same value as {@link #LcGetMaxCfgBoardC}. */
    public static native int LcGetMaxUsableBoardC();

    public static native int LcGetMaxCfgBoardC();

    public static native int LcGetUsableChC();

    /** The channel's serial number read as a decimal number, or a negative code. */
    public static native long LcGetPciSerialNoC(int ch);

    public static native int LcGetChTypeC(int ch);

    public static native int LcGetChStateC(int ch);

    public static native int LcGetRingCountC(int ch);

    public static native int LcGetRxDtmfLenC(int ch);

    public static native int LcClearRxDtmfBufC(int ch);

    /** DTMF digits received so far go to the holder. */
    public static int LcGetDtmfStrC(int ch, Object holder) {
        return HolderTexts.fetch(HolderTexts.DTMF, ch, holder);
    }

    /** The caller's number goes to the holder. */
    public static int LcGetCallerIdC(int ch, Object holder) {
        return HolderTexts.fetch(HolderTexts.CALLER_ID, ch, holder);
    }

    /** Reason of the last failed start goes to the holder; returns 0. */
    public static int LcGetLastErrMsgC(Object holder) {
        return HolderTexts.fetch(HolderTexts.LAST_ERR, 0, holder);
    }

    public static native int LcAutoDialC(int ch, byte[] number);

    /**
     * Starts recording the call to a file. mode 6, 7 and -2 select recording
     * values 0, 100 and 1; other modes use the channel's configured value. The
     * seven trailing parameters are not used.
     */
    public static native int LcRecToFileC(int ch, byte[] path, int mode, int reserved1,
            int reserved2, int reserved3, int reserved4, int reserved5, int reserved6,
            int reserved7);

    public static native int LcStopRecToFileC(int ch);

    public static native int LcSetHookoffVolC(int ch, int volume);

    public static native int LcCloseAgcC(int ch, int flag);

    public static native int LcGetLineVoltageC(int ch);

    // ---- Diagnostics of the Java/native boundary ----

    /** Prints the native type sizes on standard output; returns 0. */
    public static native int initEnv();

    /** a + b with 32-bit wrap-around. */
    public static native int add(int a, int b);

    /** Stores the process-wide integer and returns it. */
    public static native int set(int value);

    /** Returns the process-wide integer (0 until the first set). */
    public static native int get();

    /** Stores a fixed 218-byte test text in the holder, tracing on standard error; returns 0. */
    public static native int getBytes(Object holder);

    /** Overwrites the array's first bytes with "efgh" and a zero byte; returns its length. */
    public static native int setBytes2(byte[] array);
}
