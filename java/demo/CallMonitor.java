import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import java.io.File;
import java.io.PrintStream;

/**
 * What the telephony application does with CUtil, in small: start the boxes,
 * poll every line, show each change, record answered calls to WAV files,
 * and stop once every call has ended (or after a time limit).
 *
 * <p>Usage: CallMonitor [recording folder] [seconds]. Its own lines go to
 * standard error; the engine's trace lines (GBK) go to standard output.
 */
public class CallMonitor {
    private static final String[] STATE_NAMES = {"idle", "off-hook", "ringing"};

    static String stateName(int state) {
        if (state >= 0 && state < STATE_NAMES.length) {
            return STATE_NAMES[state];
        }
        switch (state) {
            case CUtil.STATE_LINE_DOWN:
                return "line disconnected";
            case CUtil.STATE_NO_DEVICE:
                return "no device";
            case CUtil.STATE_DEVICE_ERROR:
                return "device error";
            default:
                return "state " + state;
        }
    }

    /** What the application remembers of one line. */
    static final class Line {
        int state = -1;
        int rings;
        String caller = "";
        String digits = "";
        String lastDigits = "";
        boolean recording;
        boolean hadCall;
        int calls;
        int recordings;
    }

    public static void main(String[] args) throws Exception {
        PrintStream log = System.err;
        File folder = new File(args.length > 0 ? args[0] : ".");
        long limitMs = 1000L * (args.length > 1 ? Integer.parseInt(args[1]) : 20);

        int r = CUtil.LcStartCtiC(-1, CUtil.toBytes("line1,line2"), CUtil.toBytes("5,5"),
                CUtil.toBytes("6,6"));
        TextHolder text = new TextHolder();
        if (r != 0) {
            CUtil.LcGetLastErrMsgC(text);
            log.println("start failed: " + text.text());
            System.exit(1);
        }
        int channels = CUtil.LcGetMaxChC();
        log.printf("started: %d line(s), %d box board(s)%n", channels,
                CUtil.LcGetMaxUsableBoardC());
        Line[] lines = new Line[channels];
        for (int ch = 0; ch < channels; ch++) {
            lines[ch] = new Line();
            log.printf("line %d: serial %d%n", ch, CUtil.LcGetPciSerialNoC(ch));
        }

        long end = System.currentTimeMillis() + limitMs;
        long quietSince = 0;
        while (System.currentTimeMillis() < end) {
            boolean busy = false;
            for (int ch = 0; ch < channels; ch++) {
                Line l = lines[ch];
                int state = CUtil.LcGetChStateC(ch);
                if (state != l.state) {
                    log.printf("line %d: %s%n", ch, stateName(state));
                    if (state == CUtil.STATE_OFF_HOOK && !l.recording) {
                        File wav = new File(folder, "line" + ch + "-call" + (l.calls + 1) + ".wav");
                        int rec = CUtil.LcRecToFileC(ch, CUtil.toBytes(wav.getPath()), 6,
                                0, 0, 0, 0, 0, 0, 0);
                        log.printf("line %d: recording to %s (%d)%n", ch, wav, rec);
                        l.recording = rec == 0;
                        l.calls++;
                    }
                    if (state != CUtil.STATE_OFF_HOOK && l.recording) {
                        CUtil.LcStopRecToFileC(ch);
                        l.recording = false;
                        l.recordings++;
                        log.printf("line %d: recording stopped%n", ch);
                    }
                    if (state == CUtil.STATE_RINGING || state == CUtil.STATE_OFF_HOOK) {
                        l.hadCall = true;
                    }
                    if (state != CUtil.STATE_RINGING && state != CUtil.STATE_OFF_HOOK) {
                        l.rings = 0;
                        l.digits = "";
                    }
                    l.state = state;
                }
                if (state == CUtil.STATE_RINGING || state == CUtil.STATE_OFF_HOOK) {
                    busy = true;
                    int rings = CUtil.LcGetRingCountC(ch);
                    if (rings > l.rings) {
                        log.printf("line %d: ring %d%n", ch, rings);
                    }
                    l.rings = rings;
                    CUtil.LcGetCallerIdC(ch, text);
                    if (text.ba1Len > 0 && !text.text().equals(l.caller)) {
                        l.caller = text.text();
                        log.printf("line %d: caller %s%n", ch, l.caller);
                    }
                    // Digits stay in the engine until the call ends; show them as they grow.
                    if (CUtil.LcGetRxDtmfLenC(ch) > l.digits.length()) {
                        CUtil.LcGetDtmfStrC(ch, text);
                        l.digits = text.text();
                        l.lastDigits = l.digits;
                        log.printf("line %d: digits %s%n", ch, l.digits);
                    }
                }
            }
            boolean allDone = true;
            for (Line l : lines) {
                allDone &= l.hadCall && !l.recording;
            }
            // Once every line has had its call, watch one more second for what follows.
            if (!allDone || busy) {
                quietSince = 0;
            } else if (quietSince == 0) {
                quietSince = System.currentTimeMillis();
            } else if (System.currentTimeMillis() - quietSince > 1000) {
                break;
            }
            Thread.sleep(50);
        }
        CUtil.LcCloseCtiC();
        for (int ch = 0; ch < channels; ch++) {
            Line l = lines[ch];
            log.printf("summary line %d: calls %d, recordings %d, caller %s, digits %s, now %s%n",
                    ch, l.calls, l.recordings, l.caller.isEmpty() ? "-" : l.caller,
                    l.lastDigits.isEmpty() ? "-" : l.lastDigits, stateName(l.state));
        }
    }
}
