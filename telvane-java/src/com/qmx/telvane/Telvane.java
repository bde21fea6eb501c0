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
