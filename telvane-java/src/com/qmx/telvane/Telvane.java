package com.qmx.telvane;

import com.sun.jna.Pointer;
import java.nio.charset.Charset;

/**
 * Entry point of the Java binding of the Telvane library (libTelvane.so /
 * Telvane.dll, found on -Djna.library.path). Open a port, initialise the
 * modem once, then send, receive, push and clear; close the port last:
 *
 * <pre>
 * try (ModemPort modem = Telvane.open("COM3")) {
 *     ModemInfo info = modem.autoInit(MessageFormat.PDU);
 *     SendResult r = modem.sendMessage("13912345678", "你好", info.smscNumber());
 *     System.out.println(r.sent() + " " + r.status());
 * }
 * </pre>
 */
public final class Telvane {
    /** Code page of every text crossing the library. */
    public static final Charset GBK = Texts.GBK;

    private Telvane() {
    }

    /** The library's version text. */
    public static String version() {
        byte[] buffer = new byte[32];
        TelvaneLibrary.INSTANCE.GetVerInfo(buffer);
        return Texts.decode(buffer);
    }

    /**
     * How text would go out as one long message ({@link ModemPort#sendLong}),
     * without a port: alphabet, parts, the size and start of each part. An
     * empty text or one needing more than 16 parts gives a plan that is not
     * {@link LongMessagePlan#ok() ok}.
     *
     * @throws IllegalArgumentException when text holds a NUL character or an
     *         unpaired surrogate
     */
    public static LongMessagePlan plan(String text) {
        return plan(text, false);
    }

    /**
     * {@link #plan(String)} for a send with the 16-bit reference (parts of
     * 152 septets or 66 units when the text needs more than one).
     */
    public static LongMessagePlan plan(String text, boolean reference16) {
        TelvaneLibrary.TelvanePlan p = new TelvaneLibrary.TelvanePlan();
        TelvaneLibrary.INSTANCE.iPlanLongMsgEx(Texts.utf8Terminated(text, "text"),
                reference16 ? TelvaneLibrary.LONG_REF16 : 0, p);
        return LongMessagePlan.of(text, p);
    }

    /**
     * Opens and sets up a serial port at 9600 8N1. Windows: "COM3", or a full
     * device path beginning with a backslash. Linux: "COM1" is /dev/ttyS0, a
     * name beginning with '/' a full path, any other name is taken under /dev/.
     *
     * @throws TelvaneException when the port cannot be opened (no such device, or in use)
     */
    public static ModemPort open(String portName) throws TelvaneException {
        Pointer handle = TelvaneLibrary.INSTANCE.hOpenComm(Texts.terminated(portName, 0));
        if (handle == null) {
            throw new TelvaneException("cannot open port " + portName, "");
        }
        return new ModemPort(TelvaneLibrary.INSTANCE, portName, handle);
    }
}
