package com.qmx.telvane;

import com.sun.jna.Function;
import com.sun.jna.Memory;
import com.sun.jna.Pointer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.Optional;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.Lock;
import java.util.concurrent.locks.ReentrantReadWriteLock;

/**
 * A serial port opened by hOpenComm, with the modem dialogues of the library
 * as methods. Every call blocks for the library's fixed pauses (seconds).
 * Calls on one port are serialised here, as the library requires; the message
 * format chosen by {@link #autoInit} is process-wide inside the library, so an
 * application should initialise its modem before it sends.
 *
 * <p>In responsive mode ({@link #setResponsive}) the same dialogues go on at
 * the modem's final answers instead of fixed pauses, each call leaves a typed
 * {@link #lastResult()}, and new-message and status-report notices are queued
 * for {@link #waitNotice} or a {@link #startNoticeListener listener}. Waiting
 * for notices does not hold the port: dialogues from other threads go on
 * meanwhile.
 */
public final class ModemPort implements AutoCloseable {
    /** Longest text bSendMsg accepts, in GBK bytes. */
    public static final int MAX_TEXT_BYTES = 1005;

    private static final int STATUS_SIZE = 256;
    private static final int REST_SIZE = 1024;
    // The library may put a country prefix (up to three characters) in front of the number.
    private static final int NUMBER_GROWTH = 3;

    // iWaitNotice is called in slices of this length, so that a dialogue, a
    // close or the end of a listener never waits longer for a waiter.
    static final int WAIT_SLICE_MS = 200;

    private final TelvaneLibrary lib;
    private final String name;
    // Written under the monitor and the write lock; the notice calls read it
    // under the read lock only, so that they never wait for a dialogue.
    private Pointer handle;
    private final ReentrantReadWriteLock handleLock = new ReentrantReadWriteLock();
    private volatile boolean responsive;
    private final List<NoticeListening> listeners = new CopyOnWriteArrayList<>();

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
     * Sends text as one message of up to 16 concatenated parts (iSendLongMsg)
     * through the modem's own service centre; see
     * {@link #sendLong(String, String, String, boolean)}.
     */
    public LongSendResult sendLong(String number, String text, boolean statusReport) {
        return sendLong(number, text, "", statusReport);
    }

    /**
     * Sends text as one message of up to 16 concatenated parts (iSendLongMsg):
     * GSM 7-bit when every character has a code there, else UCS-2 (emoji
     * included), as {@link Telvane#plan(String)} tells. Parts go out in order;
     * the first one the modem refuses ends the call
     * ({@link LongSendResult#failedPart()}), and {@link #resume} sends the
     * rest later with the same reference. The port must be responsive; a port
     * in text format is switched to PDU format for the parts and back.
     *
     * @param number 0-9 + * # only, at most 29 characters; a number the
     *        library refuses gives a result with code REFUSED and nothing sent
     * @param smsc service centre digits, empty for the modem's own
     * @param statusReport ask for a status report of each part (TP-SRR)
     * @throws IllegalArgumentException when text is empty, needs more than 16
     *         parts, or holds a NUL character or an unpaired surrogate
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public LongSendResult sendLong(String number, String text, String smsc, boolean statusReport) {
        return sendLong(number, text, smsc, statusReport, false);
    }

    /**
     * {@link #sendLong(String, String, String, boolean)}, with reference16 the
     * parts carry a 16-bit concatenation reference (header element 08, parts
     * of 152 septets or 66 units as {@link Telvane#plan(String, boolean)} cuts
     * them).
     */
    public LongSendResult sendLong(String number, String text, String smsc, boolean statusReport,
            boolean reference16) {
        Objects.requireNonNull(number, "number");
        Objects.requireNonNull(smsc, "smsc");
        LongMessagePlan plan = Telvane.plan(text, reference16);
        if (!plan.ok()) {
            throw new IllegalArgumentException(plan.outcome() == LongMessagePlan.Outcome.EMPTY ? "empty text"
                    : "text needs more than " + LongMessagePlan.MAX_PARTS + " parts");
        }
        int flags = (statusReport ? TelvaneLibrary.LONG_STATUS_REPORT : 0)
                | (reference16 ? TelvaneLibrary.LONG_REF16 : 0);
        LongSend send = new LongSend(Texts.utf8Terminated(text, "text"), Texts.terminated(number, 0),
                Texts.terminated(smsc, 0), flags);
        return sendLong(send, text, number);
    }

    /**
     * Sends the parts of a long message that are not sent yet, with the
     * reference it had: after a failed part, on this port or another. The
     * progress is shared by every result of the message, so resuming an older
     * result never sends a part twice; a message already sent whole sends
     * nothing and reports done.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public LongSendResult resume(LongSendResult previous) {
        Objects.requireNonNull(previous, "previous");
        return sendLong(previous.send(), previous.text(), previous.number());
    }

    private synchronized LongSendResult sendLong(LongSend send, String text, String number) {
        synchronized (send) {
            int got = lib.iSendLongMsg(port(), send.text, send.number, send.smsc, send.flags, send.state);
            if (got < 0) {
                throw notResponsive();
            }
            return new LongSendResult(send, text, number, got == 1, lastResult());
        }
    }

    /** Records asked of the library per call; more come with further calls. */
    static final int RECEIVE_BATCH = 8;
    static final int REPORT_BATCH = 16;
    // A bound on the calls of one receiveLong or readReports, should the library keep handing over.
    private static final int MAX_BATCHES = 64;

    /**
     * Fetches the messages in storage, each concatenated set put together as
     * one message (iRecvLongMsg): sets wait in storage until every part is
     * there or their time-out ({@link #setLongReceiveTimeout}) passes, then
     * come as one {@link LongMessage} and are deleted. Status reports in
     * storage are left for {@link #readReports}. Nothing is handed over twice.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public synchronized List<LongMessage> receiveLong() {
        List<LongMessage> out = new ArrayList<>();
        try (Memory buffer = new Memory((long) LongMessage.SIZE * RECEIVE_BATCH)) {
            for (int round = 0; round < MAX_BATCHES; round++) {
                buffer.clear();
                int got = lib.iRecvLongMsg(port(), buffer, RECEIVE_BATCH);
                if (got < 0) {
                    throw notResponsive();
                }
                for (int i = 0; i < Math.min(got, RECEIVE_BATCH); i++) {
                    out.add(LongMessage.decode(buffer, (long) i * LongMessage.SIZE));
                }
                if (got < RECEIVE_BATCH) {
                    break;
                }
            }
        }
        return out;
    }

    /**
     * How long a concatenated set may stay incomplete on this port before
     * {@link #receiveLong} hands it over without its missing parts (default
     * 24 hours).
     *
     * @throws IllegalArgumentException when ms is not between 1 and Integer.MAX_VALUE
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public synchronized void setLongReceiveTimeout(long ms) {
        if (ms < 1 || ms > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("time-out out of range: " + ms);
        }
        if (lib.bSetLongRecvTimeout(port(), (int) ms) == 0) {
            throw notResponsive();
        }
    }

    /** {@link #readReports(boolean) readReports(false)}. */
    public List<DeliveryReport> readReports() throws TelvaneException {
        return readReports(false);
    }

    /**
     * Takes the delivery reports the modem announced (+CDS, +CDSI) and, with
     * listStorage, every status report in storage (iReadReports). Each is
     * handed over once, matched where it can be to a part sent by
     * {@link #sendLong} with a status report asked, and deleted from storage.
     * Listing storage marks unread received messages read: leave it false
     * where {@link #receive} fetches messages.
     *
     * @throws TelvaneException when the line was lost before anything was read
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public synchronized List<DeliveryReport> readReports(boolean listStorage) throws TelvaneException {
        List<DeliveryReport> out = new ArrayList<>();
        int flags = listStorage ? TelvaneLibrary.REPORTS_LIST_STORAGE : 0;
        try (Memory buffer = new Memory((long) DeliveryReport.SIZE * REPORT_BATCH)) {
            for (int round = 0; round < MAX_BATCHES; round++) {
                buffer.clear();
                int got = lib.iReadReports(port(), buffer, REPORT_BATCH, flags);
                if (got == -2) {
                    if (!out.isEmpty()) {
                        break;
                    }
                    throw new TelvaneException("line lost on port " + name, "");
                } else if (got < 0) {
                    throw notResponsive();
                }
                for (int i = 0; i < Math.min(got, REPORT_BATCH); i++) {
                    out.add(DeliveryReport.decode(buffer, (long) i * DeliveryReport.SIZE));
                }
                if (got < REPORT_BATCH) {
                    break;
                }
            }
        }
        return out;
    }

    /**
     * The delivery state of a long message sent on this port, from the
     * reports {@link #readReports} has handed over so far (no modem dialogue).
     * Parts sent without a status report asked stay UNKNOWN.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public synchronized LongDelivery deliveryOf(LongSendResult sent) {
        Objects.requireNonNull(sent, "sent");
        LongSend send = sent.send();
        synchronized (send) {
            try (Memory buffer = new Memory(LongDelivery.SIZE)) {
                buffer.clear();
                int got = lib.iLongMsgDelivery(port(), send.state, buffer);
                if (got < 0) {
                    throw notResponsive();
                }
                return LongDelivery.decode(buffer, got == 1);
            }
        }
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

    /**
     * Switches responsive mode on or off for this port (off when opened).
     * Switched on, every dialogue reads the modem's answers as they arrive,
     * {@link #autoInit} also asks the modem to announce new messages and
     * status reports, and a modem restart makes the next call apply the
     * settings again. Switched off, a running listener ends.
     *
     * @throws TelvaneException when the library has no room for another
     *         responsive port (16 at most)
     */
    public synchronized void setResponsive(boolean on) throws TelvaneException {
        if (lib.bSetResponsive(port(), on ? 1 : 0) == 0) {
            throw new TelvaneException("no room for another responsive port", "");
        }
        responsive = on;
    }

    /** True after {@link #setResponsive setResponsive(true)} while the port is open. */
    public boolean isResponsive() {
        return responsive;
    }

    /**
     * Time-outs of the responsive steps: a command's answer and the network's
     * answer to a submitted message, in ms. Values below the fixed dialogue's
     * pauses (2000 and 9000) are raised to them; 0 keeps the current value.
     * Defaults 5000 and 60000.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public void setTimeouts(int commandMs, int submitMs) {
        if (commandMs < 0 || submitMs < 0) {
            throw new IllegalArgumentException("negative time-out");
        }
        Lock lock = handleLock.readLock();
        lock.lock();
        try {
            if (lib.bSetTimeouts(openHandle(), commandMs, submitMs) == 0) {
                throw notResponsive();
            }
        } finally {
            lock.unlock();
        }
    }

    /**
     * The outcome of the last call on this port (from whichever thread made
     * it). May be called while a dialogue runs.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public Result lastResult() {
        TelvaneLibrary.TelvaneResult r = new TelvaneLibrary.TelvaneResult();
        Lock lock = handleLock.readLock();
        lock.lock();
        try {
            if (lib.bGetResult(openHandle(), r) == 0) {
                throw notResponsive();
            }
        } finally {
            lock.unlock();
        }
        return Result.of(r);
    }

    /**
     * What the port has counted since it was switched to responsive mode.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public Counters counters() {
        TelvaneLibrary.TelvaneCounters c = new TelvaneLibrary.TelvaneCounters();
        Lock lock = handleLock.readLock();
        lock.lock();
        try {
            if (lib.bGetCounters(openHandle(), c) == 0) {
                throw notResponsive();
            }
        } finally {
            lock.unlock();
        }
        return Counters.of(c);
    }

    /**
     * Takes the oldest queued notice, waiting up to timeoutMs for one (0: only
     * what is queued already). Dialogues from other threads go on while it
     * waits; the notices they see are queued for it.
     *
     * @return the notice, or empty when none came in time
     * @throws TelvaneException when the line is lost
     * @throws IllegalStateException when the port is closed (also while
     *         waiting) or not responsive
     */
    public Optional<Notice> waitNotice(long timeoutMs) throws TelvaneException {
        if (timeoutMs < 0) {
            throw new IllegalArgumentException("negative time-out");
        }
        TelvaneLibrary.TelvaneNotice n = new TelvaneLibrary.TelvaneNotice();
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
        long left = timeoutMs;
        for (;;) {
            int slice = (int) Math.min(left, WAIT_SLICE_MS);
            int got = waitSlice(slice, n);
            if (got == 1) {
                return Optional.of(Notice.of(n));
            } else if (got == -2) {
                throw new TelvaneException("line lost on port " + name, "");
            } else if (got == WAIT_CLOSED) {
                throw new IllegalStateException("port " + name + " is closed");
            } else if (got != 0) {
                throw notResponsive();
            }
            left = TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime());
            if (left <= 0) {
                return Optional.empty();
            }
        }
    }

    /**
     * Starts a daemon thread that waits for notices and hands each to
     * listener. It ends when the handle is closed, the port closes, responsive
     * mode is switched off, or the line is lost ({@link NoticeListener#onLineLost}).
     * Dialogues on the port from other threads, and from the listener's
     * methods, go on while it runs.
     *
     * @throws IllegalStateException when the port is closed or not responsive
     */
    public NoticeListening startNoticeListener(NoticeListener listener) {
        if (listener == null) {
            throw new NullPointerException("listener");
        }
        Lock lock = handleLock.readLock();
        lock.lock();
        try {
            openHandle();
            if (!responsive) {
                throw notResponsive();
            }
            NoticeListening l = new NoticeListening(this, listener);
            listeners.add(l);
            l.start();
            return l;
        } finally {
            lock.unlock();
        }
    }

    /** The value of {@link #waitSlice} for a closed port. */
    static final int WAIT_CLOSED = -3;

    /** One iWaitNotice of at most WAIT_SLICE_MS: 1, 0, -1 (not responsive), -2 (line lost) or WAIT_CLOSED. */
    int waitSlice(int timeoutMs, TelvaneLibrary.TelvaneNotice notice) {
        Lock lock = handleLock.readLock();
        lock.lock();
        try {
            if (handle == null) {
                return WAIT_CLOSED;
            }
            return lib.iWaitNotice(handle, timeoutMs, notice);
        } finally {
            lock.unlock();
        }
    }

    void listenerEnded(NoticeListening l) {
        listeners.remove(l);
    }

    // Called with the read lock held.
    private Pointer openHandle() {
        if (handle == null) {
            throw new IllegalStateException("port " + name + " is closed");
        }
        return handle;
    }

    private IllegalStateException notResponsive() {
        return new IllegalStateException("port " + name + " is not in responsive mode");
    }

    /**
     * Closes the port; later calls throw IllegalStateException. Closing twice
     * does nothing. Running notice listeners are stopped first, and their
     * threads waited for.
     */
    @Override
    public void close() {
        // Outside the monitor: a listener's method may be in a dialogue.
        for (NoticeListening l : listeners) {
            l.close();
        }
        synchronized (this) {
            if (handle != null) {
                Lock lock = handleLock.writeLock();
                lock.lock();
                try {
                    lib.bCloseComm(handle);
                    handle = null;
                    responsive = false;
                } finally {
                    lock.unlock();
                }
            }
        }
    }
}
