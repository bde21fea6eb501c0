import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import com.sun.jna.Library;
import com.sun.jna.Native;

/**
 * Cost of one call across the Java/native boundary: an empty native
 * (CUtil.get), two polling natives, and KivoCore's kivo_getChState2 called
 * directly through JNA (interface and direct mapping).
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

    public static void main(String[] args) {
        int r = CUtil.LcStartCtiC(1, CUtil.toBytes("line1,line2"), CUtil.toBytes(""),
                CUtil.toBytes(""));
        if (r != 0) {
            TextHolder h = new TextHolder();
            CUtil.LcGetLastErrMsgC(h);
            System.err.println("start failed: " + h.text());
            System.exit(1);
        }
        Sim sim = Native.load("phonic_ubox", Sim.class);
        sim.ubox_sim_run_line("ring 101");
        sim.ubox_sim_run_line("cid 101 13800138000");
        sim.ubox_sim_wait_idle(5000);
        Core core = Native.load("KivoCore", Core.class);
        TextHolder holder = new TextHolder();

        String[] names = {"CUtil.get (empty native)", "CUtil.LcGetChStateC",
            "CUtil.LcGetCallerIdC", "JNA interface kivo_getChState2",
            "JNA direct kivo_getChState2"};
        Op[] ops = {CUtil::get, () -> CUtil.LcGetChStateC(0),
            () -> CUtil.LcGetCallerIdC(0, holder), () -> core.kivo_getChState2(0),
            () -> CoreDirect.kivo_getChState2(0)};
        double[] ns = new double[ops.length];
        for (int i = 0; i < ops.length; i++) {
            ns[i] = measure(ops[i]);
        }
        CUtil.LcCloseCtiC();
        System.out.println();
        System.out.printf("%-34s %10s %8s%n", "call", "ns/call", "ratio");
        for (int i = 0; i < ops.length; i++) {
            System.out.printf("%-34s %10.1f %8.1f%n", names[i], ns[i], ns[i] / ns[0]);
        }
        if (!"13800138000".equals(holder.text()) || sink == 42) {
            System.out.println("(caller number read back: " + holder.text() + ")");
        }
    }
}
