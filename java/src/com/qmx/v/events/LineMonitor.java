package com.qmx.v.events;

import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;

/**
 * A daemon thread that reads the event stream from the moment it starts and
 * hands each record to the listeners. Closing it stops the thread.
 */
public final class LineMonitor implements AutoCloseable {
    /** DTMF key pressed, the driver's event code. */
    static final int DRIVER_KEY_DOWN = 22;

    private final List<LineListener> listeners = new CopyOnWriteArrayList<>();
    private final int[] position = new int[1];
    private final int[] fields = new int[EventStream.MAX_BATCH * EventStream.FIELDS];
    private final byte[] texts = new byte[EventStream.MAX_BATCH * EventStream.TEXT_SIZE];
    private final Thread thread;
    private volatile boolean running = true;

    private LineMonitor(String name, LineListener... initial) {
        for (LineListener l : initial) {
            addListener(l);
        }
        position[0] = EventStream.head();
        thread = new Thread(this::run, name);
        thread.setDaemon(true);
    }

    /** Starts a monitor that reports what happens from now on. */
    public static LineMonitor start(LineListener... listeners) {
        LineMonitor m = new LineMonitor("kivo-line-monitor", listeners);
        m.thread.start();
        return m;
    }

    public void addListener(LineListener l) {
        if (l == null) {
            throw new NullPointerException("listener");
        }
        listeners.add(l);
    }

    public void removeListener(LineListener l) {
        listeners.remove(l);
    }

    private void run() {
        while (running) {
            int n = EventStream.read(position, fields, texts, EventStream.MAX_BATCH, 100);
            for (int i = 0; i < n; i++) {
                dispatch(LineEvent.decode(fields, texts, i));
            }
        }
    }

    private void dispatch(LineEvent e) {
        for (LineListener l : listeners) {
            try {
                deliver(l, e);
            } catch (RuntimeException ex) {
                // One listener's failure must not stop the others or the monitor.
                ex.printStackTrace();
            }
        }
    }

    static void deliver(LineListener l, LineEvent e) {
        switch (e.kind()) {
            case DRIVER:
                l.driverEvent(e);
                if (e.code() == DRIVER_KEY_DOWN) {
                    l.digit(e);
                }
                break;
            case LOST:
                l.eventsLost(e);
                break;
            case CALL_OFFERED:
                l.callOffered(e);
                break;
            case CALLER_ID:
                l.callerId(e);
                break;
            case CALL_ANSWERED:
                l.callAnswered(e);
                break;
            case CALL_MISSED:
                l.callMissed(e);
                break;
            case CALL_ENDED:
                l.callEnded(e);
                break;
            case CALL_DIALLED:
                l.callDialled(e);
                break;
            case BOX_PLUGGED:
                l.boxPlugged(e);
                break;
            case BOX_UNPLUGGED:
                l.boxUnplugged(e);
                break;
            case BOX_ERROR:
                l.boxError(e);
                break;
            default:
                break;
        }
    }

    /** Stops the thread after the batch in hand and waits for it (at most a second). */
    @Override
    public void close() {
        running = false;
        if (Thread.currentThread() != thread) {
            try {
                thread.join(1000);
            } catch (InterruptedException ex) {
                Thread.currentThread().interrupt();
            }
        }
    }
}
