package com.qmx.demo;

import com.qmx.v.cutil.CUtil;
import com.qmx.v.cutil.TextHolder;
import com.qmx.v.events.LineEvent;
import com.qmx.v.events.LineListener;
import com.qmx.v.events.LineMonitor;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * The phone-box side of the console: starts the engine through CUtil, polls
 * every line as a telephony application does, records each answered call,
 * dials out once line 0's first call is over, and shows what it sees.
 */
final class PhonePart {
    /** What the application knows of one line, from its polls. */
    static final class Line {
        int state = Integer.MIN_VALUE;
        int rings;
        String caller = "";
        String digits = "";
        int voltage;
        Path recording;
        int calls;
        int maxRings;
        final List<String> callers = new ArrayList<>();
        final List<String> digitStrings = new ArrayList<>();
        final List<Path> written = new ArrayList<>();
        boolean hadCall;
        boolean unplugged;
    }

    private static final int POLL_MS = 100;
    private static final int MAX_LINES = 8;

    private final View view;
    private final Path recordings;
    private final String dialNumber;
    private final SimulatedDriver sim;
    private final List<Integer> boxHandles;
    private final Line[] lines = new Line[MAX_LINES];
    private int count;
    private boolean started;
    private boolean dialled;
    private int dialResult = Integer.MIN_VALUE;
    /** Missed calls as the event stream tells them: polling may never see them ring. */
    private final List<String> missed = new ArrayList<>();
    private LineMonitor monitor;

    PhonePart(View view, Path recordings, String dialNumber) {
        this.view = view;
        this.recordings = recordings;
        this.dialNumber = dialNumber;
        this.sim = SimulatedDriver.find();
        this.boxHandles = SimulatedDriver.boxHandles();
        for (int i = 0; i < MAX_LINES; i++) {
            lines[i] = new Line();
        }
    }

    static String stateName(int s) {
        switch (s) {
            case CUtil.STATE_IDLE: return "idle";
            case CUtil.STATE_OFF_HOOK: return "off-hook";
            case CUtil.STATE_RINGING: return "ringing";
            case CUtil.STATE_LINE_DOWN: return "line down";
            case CUtil.STATE_NO_DEVICE: return "no device";
            case CUtil.STATE_DEVICE_ERROR: return "dev error";
            default: return "state " + s;
        }
    }

    /** Starts the engine (waits until line 0 is idle); false when it refused. */
    boolean start() throws IOException {
        Files.createDirectories(recordings);
        view.say("starting the phone-box engine: LcStartCtiC(-1, \"line0,line1\", \"5,5\", \"7,7\")");
        int r = CUtil.LcStartCtiC(-1, CUtil.toBytes("line0,line1"), CUtil.toBytes("5,5"),
                CUtil.toBytes("7,7"));
        TextHolder err = new TextHolder();
        CUtil.LcGetLastErrMsgC(err);
        if (!view.check(r == 0, "engine started (result " + r + (err.text().isEmpty() ? "" : ", " + err.text()) + ")")) {
            return false;
        }
        started = true;
        monitor = LineMonitor.start(new LineListener() {
            @Override
            public void callMissed(LineEvent e) {
                missedCall(e);
            }
        });
        count = Math.min(MAX_LINES, CUtil.LcGetUsableChC());
        view.check(count >= 2, "phone boxes found: " + count + " line(s), " + CUtil.LcGetMaxUsableBoardC()
                + " board(s) reported");
        for (int ch = 0; ch < count; ch++) {
            view.say("line %d: box serial %d, channel type %d", ch, CUtil.LcGetPciSerialNoC(ch),
                    CUtil.LcGetChTypeC(ch));
        }
        view.plain("          line   | state     | rings | caller          | digits   | volt | recording");
        return true;
    }

    /** One poll of every line; prints a row for each line that changed. */
    synchronized void poll() {
        TextHolder h = new TextHolder();
        for (int ch = 0; ch < count; ch++) {
            Line l = lines[ch];
            int s = CUtil.LcGetChStateC(ch);
            int rings = CUtil.LcGetRingCountC(ch);
            CUtil.LcGetCallerIdC(ch, h);
            String caller = h.text();
            CUtil.LcGetDtmfStrC(ch, h);
            String digits = h.text();
            int volt = CUtil.LcGetLineVoltageC(ch);
            // The voltage alone does not make a row: after each hang-up it reads 0
            // until the next report arrives.
            boolean changed = s != l.state || rings != l.rings || !caller.equals(l.caller)
                    || !digits.equals(l.digits);
            int before = l.state;
            l.state = s;
            l.rings = rings;
            l.caller = caller;
            l.digits = digits;
            l.voltage = volt;
            if (!changed) {
                continue;
            }
            if ((s == CUtil.STATE_RINGING || s == CUtil.STATE_OFF_HOOK)
                    && before != CUtil.STATE_RINGING && before != CUtil.STATE_OFF_HOOK) {
                l.calls++;
                l.hadCall = true;
            }
            l.maxRings = Math.max(l.maxRings, rings);
            if (!caller.isEmpty() && !l.callers.contains(caller)) {
                l.callers.add(caller);
            }
            if (!digits.isEmpty()) {
                // Digits arrive one by one; keep the longest string of the call.
                if (!l.digitStrings.isEmpty() && digits.startsWith(l.digitStrings.get(l.digitStrings.size() - 1))) {
                    l.digitStrings.set(l.digitStrings.size() - 1, digits);
                } else {
                    l.digitStrings.add(digits);
                }
            }
            if (s == CUtil.STATE_NO_DEVICE && l.hadCall) {
                l.unplugged = true;
            }
            // The row shows the line after this poll's action; the note follows it.
            String note = null;
            if (s == CUtil.STATE_OFF_HOOK && l.recording == null) {
                note = startRecording(ch, l);
            } else if (s != CUtil.STATE_OFF_HOOK && l.recording != null) {
                note = stopRecording(ch, l);
            }
            row(ch, l);
            if (note != null) {
                view.say("%s", note);
            }
        }
        if (!dialled && count > 0 && lines[0].hadCall && lines[0].state == CUtil.STATE_IDLE
                && lines[0].recording == null) {
            dial(0);
        }
    }

    private synchronized void missedCall(LineEvent e) {
        // What a poll reads now: the reset after the missed call cleared it.
        TextHolder h = new TextHolder();
        CUtil.LcGetCallerIdC(e.channel(), h);
        String caller = e.callerNumber().isEmpty() ? "unknown" : e.callerNumber();
        missed.add(String.format("line %d from %s, %d ring(s)", e.channel(), caller, e.rings()));
        view.say("line %d: missed call from %s, %d ring(s) (event stream; a poll now reads caller \"%s\")",
                e.channel(), caller, e.rings(), h.text());
    }

    private void row(int ch, Line l) {
        view.say("line %d | %-9s | %5d | %-15s | %-8s | %4s | %s", ch, stateName(l.state), l.rings,
                l.caller.isEmpty() ? "-" : l.caller, l.digits.isEmpty() ? "-" : l.digits,
                l.voltage == 0 ? "-" : Integer.toString(l.voltage),
                l.recording == null ? "-" : "recording " + l.recording.getFileName());
    }

    private String startRecording(int ch, Line l) {
        Path wav = recordings.resolve("line" + ch + "-call" + l.calls + ".wav");
        // Mode 7: recording value 100.
        int r = CUtil.LcRecToFileC(ch, CUtil.toBytes(wav.toString()), 7, 0, 0, 0, 0, 0, 0, 0);
        if (r == 0) {
            l.recording = wav;
        }
        return String.format("line %d: call answered, recording to %s (LcRecToFileC result %d)", ch, wav, r);
    }

    private String stopRecording(int ch, Line l) {
        int r = CUtil.LcStopRecToFileC(ch);
        long size = -1;
        try {
            size = Files.size(l.recording);
        } catch (IOException e) {
            // reported as size -1
        }
        String note = String.format("line %d: call over, recording written: %s, %d bytes (LcStopRecToFileC result %d)",
                ch, l.recording, size, r);
        if (r == 0 && size > 44) {
            l.written.add(l.recording);
        }
        l.recording = null;
        return note;
    }

    /** Dials out on a line; returns the engine's result. */
    synchronized int dial(int ch) {
        return dial(ch, dialNumber);
    }

    synchronized int dial(int ch, String number) {
        int r = CUtil.LcAutoDialC(ch, CUtil.toBytes(number));
        view.say("line %d: dialling %s (LcAutoDialC result %d)", ch, number, r);
        if (!dialled) {
            dialled = true;
            dialResult = r;
            String seen = driverDialled(ch);
            if (seen != null) {
                view.say("line %d: the simulated box %d has been asked to dial \"%s\"", ch, boxHandles.get(ch), seen);
            }
        }
        return r;
    }

    private String driverDialled(int ch) {
        if (sim == null || ch >= boxHandles.size()) {
            return null;
        }
        return sim.dialled(boxHandles.get(ch));
    }

    private boolean scenarioDone() {
        if (!dialled) {
            return false;
        }
        boolean unplug = false;
        for (int ch = 0; ch < count; ch++) {
            Line l = lines[ch];
            unplug |= l.unplugged;
            if (l.recording != null || (l.state != CUtil.STATE_IDLE && l.state != CUtil.STATE_NO_DEVICE)) {
                return false;
            }
        }
        return unplug;
    }

    /** Polls until the scripted scenario has played out (or the time is up), then checks it. */
    void runScenario(long timeoutMs) throws InterruptedException {
        long end = System.nanoTime() + timeoutMs * 1_000_000L;
        long quietSince = 0;
        while (System.nanoTime() < end) {
            poll();
            if (scenarioDone()) {
                if (quietSince == 0) {
                    quietSince = System.nanoTime();
                } else if (System.nanoTime() - quietSince > 1_000_000_000L) {
                    break;
                }
            } else {
                quietSince = 0;
            }
            Thread.sleep(POLL_MS);
        }
        report();
    }

    private synchronized void report() {
        view.plain("");
        for (int ch = 0; ch < count && ch < 2; ch++) {
            Line l = lines[ch];
            view.check(l.maxRings > 0 && !l.callers.isEmpty(), String.format(
                    "line %d rang %d time(s), caller number %s", ch, l.maxRings, String.join(", ", l.callers)));
            view.check(!l.digitStrings.isEmpty(), String.format("line %d received the digits %s", ch,
                    String.join(", ", l.digitStrings)));
            List<String> files = new ArrayList<>();
            for (Path p : l.written) {
                files.add(p.getFileName().toString());
            }
            view.check(!l.written.isEmpty(), String.format("line %d recordings written: %s", ch,
                    files.isEmpty() ? "none" : String.join(", ", files)));
        }
        String seen = driverDialled(0);
        view.check(dialled && dialResult == 0 && (seen == null || seen.contains(dialNumber)),
                "line 0 dialled " + dialNumber + " (result " + (dialled ? dialResult : "not dialled")
                        + (seen == null ? "" : ", driver asked to dial \"" + seen + "\"") + ")");
        List<String> gone = new ArrayList<>();
        for (int ch = 0; ch < count; ch++) {
            if (lines[ch].unplugged) {
                gone.add("line " + ch);
            }
        }
        view.check(!gone.isEmpty(), "box unplugged, shown as no device: " + (gone.isEmpty() ? "none" : String.join(", ", gone)));
        if (!missed.isEmpty()) {
            view.check(true, "missed call(s) seen through the event stream: " + String.join("; ", missed));
        }
    }

    int lineCount() {
        return count;
    }

    synchronized void close() {
        if (!started) {
            return;
        }
        for (int ch = 0; ch < count; ch++) {
            if (lines[ch].recording != null) {
                view.say("%s", stopRecording(ch, lines[ch]));
            }
        }
        if (monitor != null) {
            monitor.close();
            monitor = null;
        }
        int r = CUtil.LcCloseCtiC();
        started = false;
        view.say("engine closed (LcCloseCtiC result %d)", r);
    }
}
