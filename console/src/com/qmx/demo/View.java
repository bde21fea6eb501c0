package com.qmx.demo;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.util.ArrayList;
import java.util.List;

/**
 * The console's own output: time-stamped lines on standard error (standard
 * output carries the engine's GBK trace lines), and the list of checked
 * outcomes that the summary counts.
 */
final class View {
    private final PrintStream out;
    private final long t0 = System.nanoTime();
    private final List<String> failures = new ArrayList<>();
    private int checks;

    View(Charset charset) {
        out = new PrintStream(new FileOutputStream(FileDescriptor.err), true, charset);
    }

    private String stamp() {
        return String.format("[%6.2fs] ", (System.nanoTime() - t0) / 1e9);
    }

    synchronized void say(String format, Object... args) {
        out.println(stamp() + String.format(format, args));
    }

    /** A line without a time stamp (headings, help). */
    synchronized void plain(String text) {
        out.println(text);
    }

    synchronized void heading(String title) {
        out.println();
        out.println("=== " + title);
    }

    /** Records a checked outcome and prints it with its verdict. */
    synchronized boolean check(boolean ok, String what) {
        checks++;
        if (!ok) {
            failures.add(what);
        }
        out.println(stamp() + (ok ? "OK    " : "FAIL  ") + what);
        return ok;
    }

    synchronized int checks() {
        return checks;
    }

    synchronized List<String> failures() {
        return new ArrayList<>(failures);
    }

    /** Control bytes of a status trail (CR, Ctrl-Z) shown as escapes. */
    static String printable(String text) {
        StringBuilder b = new StringBuilder();
        for (char c : text.toCharArray()) {
            if (c == '\r') {
                b.append("\\r");
            } else if (c == '\n') {
                b.append("\\n");
            } else if (c < 0x20 || c == 0x7F) {
                b.append(String.format("\\x%02X", (int) c));
            } else {
                b.append(c);
            }
        }
        return b.toString();
    }
}
