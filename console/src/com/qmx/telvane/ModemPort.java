package com.qmx.telvane;

import com.sun.jna.Function;
import com.sun.jna.Pointer;
import java.util.Arrays;
import java.util.List;

/**
 * A serial port opened by hOpenComm, with the modem dialogues of the library
 * as methods. Every call blocks for the library's fixed pauses (seconds).
 * Calls on one port are serialised here, as the library requires; the message
 * format chosen by {@link #autoInit} is process-wide inside the library, so an
 * application should initialise its modem before it sends.
 */
public final class ModemPort implements AutoCloseable {
    /** Longest text bSendMsg accepts, in GBK bytes. */
    public static final int MAX_TEXT_BYTES = 1005;

    private static final int STATUS_SIZE = 256;
    private static final int REST_SIZE = 1024;
    // The library may put a country prefix (up to three characters) in front of the number.
    private static final int NUMBER_GROWTH = 3;

    private final TelvaneLibrary lib;
    private final String name;
    private Pointer handle;

    ModemPort(TelvaneLibrary lib, String name, Pointer handle) {
        this.lib = lib;
        this.name = name;
        this.handle = handle;
    }

    /** The port name it was opened with. */
    public String name() {
        return name;
    }

    public synchronized boolean isOpen() {
        return handle != null;
    }

    private Pointer port() {
        if (handle == null) {
            throw new IllegalStateException("port " + name + " is closed");
        }
        return handle;
    }

    /**
     * Wakes the modem, turns echo on, selects the format and reads the
     * service-centre number.
     *
     * @throws TelvaneException with the library's status text (the format
     *         command or AT+CSCA? went unanswered)
     */
    public synchronized ModemInfo autoInit(MessageFormat format) throws TelvaneException {
        byte[] info = new byte[ModemInfo.SIZE];
        byte[] status = new byte[STATUS_SIZE];
        if (lib.bAutoInit(port(), info, format.initMode, status) == 0) {
            throw new TelvaneException("modem initialisation failed", Texts.decode(status));
        }
        return ModemInfo.decode(info);
    }

    /**
     * Sends the first part of text (at most 69 Chinese or 138 other
     * characters) as one message; what did not fit comes back in
     * {@link SendResult#rest()} for a further call. A text with a Chinese
     * character goes out as UCS-2 in PDU format, any other in text format.
     * Characters that GBK cannot express are sent as '?'.
     *
     * @param smsc the service centre's digits, {@link ModemInfo#smscNumber()}
     */
    public synchronized SendResult sendMessage(String number, String text, String smsc) {
        byte[] numberBuf = Texts.terminated(number, NUMBER_GROWTH);
        byte[] rest = new byte[REST_SIZE];
        byte[] status = new byte[STATUS_SIZE];
        boolean sent = lib.bSendMsg(port(), Texts.terminated(text, 0), numberBuf,
                Texts.terminated(smsc, 0), rest, 0, status) != 0;
        return new SendResult(sent, Texts.decode(status), Texts.decode(numberBuf), Texts.decode(rest));
    }

    /**
     * Fetches the unread messages (at most 51 per call); the library deletes
     * every message it reports from the modem's storage.
     *
     * @param format the format the modem stands in
     */
    public synchronized List<ReceivedMessage> receive(MessageFormat format) {
        byte[] result = new byte[ReceivedMessage.LIST_SIZE];
        lib.iRecvMsg(port(), result, format.receiveMode, 0);
        return ReceivedMessage.decodeList(result, format);
    }

    /**
     * Deletes every message stored on the SIM. Leaves the modem in text
     * format: call {@link #autoInit} again before PDU-format work.
     *
     * @return true when the SIM held nothing or the deletion was confirmed
     */
    public synchronized boolean clearSim() {
        return lib.bClrSIM(port(), 0) != 0;
    }

    /**
     * Sends a WAP push Service Indication to an 11-digit number; the modem
     * must stand in PDU format.
     *
     * @param url the link without its http:// prefix
     */
    public synchronized PushResult sendWapPush(String number, String title, String url) {
        byte[] status = new byte[STATUS_SIZE];
        boolean sent = lib.bSendWapPush(port(), Texts.terminated(number, 0), Texts.terminated(title, 0),
                Texts.terminated(url, 0), status) != 0;
        return new PushResult(sent, Texts.decode(status));
    }

    /** Writes bytes to the port unchanged (an AT command needs its own "\r"). */
    public synchronized boolean write(byte[] bytes) {
        Function f = TelvaneLibrary.rawFunction("_Z10bWriteCommPvPKci", "bWriteComm");
        return f.invokeInt(new Object[] {port(), bytes, bytes.length}) != 0;
    }

    /** One read of at most capacity bytes within the port's time-outs; empty when nothing came. */
    public synchronized byte[] read(int capacity) {
        if (capacity < 0) {
            throw new IllegalArgumentException("negative capacity");
        }
        // The library clears four bytes whatever the capacity.
        byte[] buffer = new byte[Math.max(4, capacity)];
        Function f = TelvaneLibrary.rawFunction("_Z9iReadCommPvPci", "iReadComm");
        int n = f.invokeInt(new Object[] {port(), buffer, capacity});
        return Arrays.copyOf(buffer, Math.max(0, Math.min(n, capacity)));
    }

    /** Closes the port; later calls throw IllegalStateException. Closing twice does nothing. */
    @Override
    public synchronized void close() {
        if (handle != null) {
            lib.bCloseComm(handle);
            handle = null;
        }
    }
}
