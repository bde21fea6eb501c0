package com.qmx.telvane;

/**
 * A running notice listener ({@link ModemPort#startNoticeListener}): a daemon
 * thread that waits for notices in short slices and hands them to the
 * listener. {@link #close()} stops it.
 */
public final class NoticeListening implements AutoCloseable {
    private final ModemPort port;
    private final NoticeListener listener;
    private final Thread thread;
    private volatile boolean stopping;

    NoticeListening(ModemPort port, NoticeListener listener) {
        this.port = port;
        this.listener = listener;
        this.thread = new Thread(this::run, "telvane-notices-" + port.name());
        thread.setDaemon(true);
    }

    void start() {
        thread.start();
    }

    /** True until the thread has ended. */
    public boolean isRunning() {
        return thread.isAlive();
    }

    /**
     * Waits up to timeoutMs for the thread to end (by itself: line lost,
     * port closed, responsive mode off; or after {@link #close()}).
     *
     * @return true when it has ended
     */
    public boolean awaitEnd(long timeoutMs) throws InterruptedException {
        thread.join(Math.max(1, timeoutMs));
        return !thread.isAlive();
    }

    /**
     * Stops the listening and waits until the thread has ended: the slice
     * being waited (at most 200 ms) and a listener method still running.
     * Called from a listener method, it only asks the thread to end after it.
     * Closing twice does nothing.
     */
    @Override
    public void close() {
        stopping = true;
        if (Thread.currentThread() == thread) {
            return;
        }
        boolean interrupted = false;
        while (thread.isAlive()) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    private void run() {
        TelvaneLibrary.TelvaneNotice n = new TelvaneLibrary.TelvaneNotice();
        try {
            while (!stopping) {
                int got = port.waitSlice(ModemPort.WAIT_SLICE_MS, n);
                if (got == 1) {
                    deliver(Notice.of(n));
                } else if (got == -2) {
                    if (!stopping) {
                        call(listener::onLineLost);
                    }
                    return;
                } else if (got != 0) {
                    // Closed, or responsive mode switched off.
                    return;
                }
            }
        } finally {
            port.listenerEnded(this);
        }
    }

    private void deliver(Notice notice) {
        call(() -> listener.onNotice(notice));
    }

    private void call(Runnable r) {
        try {
            r.run();
        } catch (RuntimeException | Error e) {
            if (e instanceof VirtualMachineError) {
                throw (Error) e;
            }
            Thread.UncaughtExceptionHandler h = thread.getUncaughtExceptionHandler();
            if (h != null) {
                h.uncaughtException(thread, e);
            }
        }
    }
}
