import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import com.qmx.v.events.LineEvent;
import com.qmx.v.events.LineListener;
import com.qmx.v.events.LineMonitor;
import com.sun.jna.Library;
import java.util.Arrays;
import com.sun.jna.Native;

/**
 * Cost of one call across the Java/native boundary: an empty native
 * (CUtil.get), two polling natives, and KivoCore's kivo_getChState2 called
 * directly through JNA (interface and direct mapping); the holder natives
 * against the empty native (also as the median ratio of rounds run
 * alternately with it); and the time from the driver raising a ring to a
 * LineMonitor's listener receiving it, with eight lines ringing.
 */
public class KivoBench {
    interface Core extends Library {
        int kivo_getChState2(int ch);
    }

    /** Direct mapping: JNA binds the static native method itself. */
    static final class CoreDirect {
        static {
            Native.register("KivoCore");
        }

        static native int kivo_getChState2(int ch);
    }

    interface Sim extends Library {
        int ubox_sim_run_line(String line);
        int ubox_sim_wait_idle(int timeoutMs);
        int ubox_sim_raise(int handle, int event, long arg1);
        int ubox_sim_configure_text(String text);
    }

    interface Op {
        int run();
    }

    static volatile int sink;

    /** Nanoseconds per call: best of several timed rounds after a warm-up. */
    static double measure(Op op) {
        final int calls = 2_000_000;
        for (int i = 0; i < calls; i++) {
            sink += op.run();
        }
        double best = Double.MAX_VALUE;
        for (int round = 0; round < 5; round++) {
            long t0 = System.nanoTime();
            int acc = 0;
            for (int i = 0; i < calls; i++) {
                acc += op.run();
            }
            long t1 = System.nanoTime();
            sink += acc;
            best = Math.min(best, (double) (t1 - t0) / calls);
        }
        return best;
    }

    /**
     * Cost of op against the empty native: rounds of each alternately, the
     * median of the rounds' ratios, which holds up on a busy machine where
     * separate measurements drift apart.
     */
    static double ratioToEmpty(Op op) {
        final int calls = 200_000;
        for (int i = 0; i < 10 * calls; i++) {
            sink += op.run() + CUtil.get();
        }
        double[] ratios = new double[31];
        for (int round = 0; round < ratios.length; round++) {
            long t0 = System.nanoTime();
            int acc = 0;
            for (int i = 0; i < calls; i++) {
                acc += CUtil.get();
            }
            long t1 = System.nanoTime();
            for (int i = 0; i < calls; i++) {
                acc += op.run();
            }
            long t2 = System.nanoTime();
            sink += acc;
            ratios[round] = (double) (t2 - t1) / (t1 - t0);
        }
        Arrays.sort(ratios);
        return ratios[ratios.length / 2];
    }

    /** Driver event code of a ring. */
    static final int RING = 11;

    /**
     * Rings the eight lines in turn, one ring at a time, each raised from
     * here with the monitor idle in its wait, and times the ring's driver
     * record reaching the listener. Returns the sorted latencies in ns.
     */
    static long[] listenerLatency(Sim sim, int samples) throws InterruptedException {
        final long[] arrived = new long[1];
        final Object lock = new Object();
        LineMonitor monitor = LineMonitor.start(new LineListener() {
            @Override
            public void driverEvent(LineEvent e) {
                if (e.code() == RING) {
                    synchronized (lock) {
                        arrived[0] = System.nanoTime();
                        lock.notifyAll();
                    }
                }
            }
        });
        long[] ns = new long[samples];
        for (int i = -200; i < samples; i++) {
            synchronized (lock) {
                arrived[0] = 0;
            }
            long t0 = System.nanoTime();
            sim.ubox_sim_raise(101 + ((i + 200) % 8), RING, 0);
            synchronized (lock) {
                while (arrived[0] == 0) {
                    lock.wait(1000);
                }
                if (i >= 0) {
                    ns[i] = arrived[0] - t0;
                }
            }
            Thread.sleep(2);  // the monitor goes back to sleep in its wait
        }
        monitor.close();
        Arrays.sort(ns);
        return ns;
    }

    public static void main(String[] args) throws InterruptedException {
        Sim sim = Native.load("phonic_ubox", Sim.class);
        sim.ubox_sim_configure_text("101;102;103;104;105;106;107;108");
        int r = CUtil.LcStartCtiC(1, CUtil.toBytes("l1,l2,l3,l4,l5,l6,l7,l8"), CUtil.toBytes(""),
                CUtil.toBytes(""));
        if (r != 0) {
            TextHolder h = new TextHolder();
            CUtil.LcGetLastErrMsgC(h);
            System.err.println("start failed: " + h.text());
            System.exit(1);
        }
        sim.ubox_sim_run_line("ring 101");
        sim.ubox_sim_run_line("cid 101 13800138000");
        sim.ubox_sim_wait_idle(5000);
        Core core = Native.load("KivoCore", Core.class);
        TextHolder holder = new TextHolder();

        String[] names = {"CUtil.get (empty native)", "CUtil.LcGetChStateC",
            "CUtil.LcGetCallerIdC", "CUtil.LcGetDtmfStrC", "CUtil.LcGetLastErrMsgC",
            "JNA interface kivo_getChState2", "JNA direct kivo_getChState2"};
        Op[] ops = {CUtil::get, () -> CUtil.LcGetChStateC(0),
            () -> CUtil.LcGetCallerIdC(0, holder), () -> CUtil.LcGetDtmfStrC(0, holder),
            () -> CUtil.LcGetLastErrMsgC(holder), () -> core.kivo_getChState2(0),
            () -> CoreDirect.kivo_getChState2(0)};
        double[] ns = new double[ops.length];
        double[] interleaved = new double[ops.length];
        for (int i = 0; i < ops.length; i++) {
            ns[i] = measure(ops[i]);
            interleaved[i] = ratioToEmpty(ops[i]);
        }
        CUtil.LcGetCallerIdC(0, holder);
        if (!"13800138000".equals(holder.text())) {
            System.out.println("(caller number read back: " + holder.text() + ")");
        }
        for (int ch = 1; ch < 8; ch++) {
            sim.ubox_sim_run_line("ring " + (101 + ch));
        }
        sim.ubox_sim_wait_idle(5000);
        long[] lat = listenerLatency(sim, 2000);
        CUtil.LcCloseCtiC();
        System.out.println();
        System.out.printf("%-34s %10s %8s %12s%n", "call", "ns/call", "ratio", "interleaved");
        for (int i = 0; i < ops.length; i++) {
            System.out.printf("%-34s %10.1f %8.1f %12.2f%n", names[i], ns[i], ns[i] / ns[0], interleaved[i]);
        }
        System.out.printf("%nring raised -> LineMonitor listener, 8 lines ringing, %d rings: median %.1f us, 99th percentile %.1f us%n",
                lat.length, lat[lat.length / 2] / 1000.0, lat[lat.length * 99 / 100] / 1000.0);
        if (sink == 42) {
            System.out.println("(caller number read back: " + holder.text() + ")");
        }
    }
}
