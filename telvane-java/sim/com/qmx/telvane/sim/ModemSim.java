package com.qmx.telvane.sim;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The simulated GSM modem (modem-sim) as a child process: its terminal, its control
 * FIFO and its dialogue log, which shows what the modem made of each request.
 */
public final class ModemSim implements AutoCloseable {
    private final Process process;
    private final String terminal;
    private final Path control;
    private final Path log;
    private final Path pidFile;
    private long logOffset;

    private ModemSim(Process process, String terminal, Path control, Path log, Path pidFile) {
        this.process = process;
        this.pidFile = pidFile;
        this.terminal = terminal;
        this.control = control;
        this.log = log;
    }

    /**
     * Starts the program in dir (its log, control FIFO and terminal link), with
     * the inbox file if any and further options of its own, and waits for the
     * terminal path it prints once ready.
     */
    public static ModemSim start(Path program, Path dir, Path inbox, String... options) throws IOException {
        Path log = dir.resolve("modem.log");
        Path control = dir.resolve("modem.ctl");
        List<String> cmd = new ArrayList<>(List.of(program.toString(), "--log", log.toString(),
                "--control", control.toString(), "--link", dir.resolve("ttyGSM0").toString()));
        if (inbox != null) {
            cmd.add("--inbox");
            cmd.add(inbox.toString());
        }
        cmd.addAll(List.of(options));
        Files.deleteIfExists(log);
        ProcessBuilder pb = new ProcessBuilder(cmd);
        pb.redirectError(ProcessBuilder.Redirect.appendTo(dir.resolve("modem-sim.err").toFile()));
        pb.redirectInput(ProcessBuilder.Redirect.PIPE);
        Process p = pb.start();
        String path;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            path = out.readLine();
        }
        if (path == null || path.isEmpty()) {
            p.destroy();
            throw new IOException("modem-sim did not start (see " + dir.resolve("modem-sim.err") + ")");
        }
        // For the launcher's clean-up, should this JVM die without its shutdown hook.
        Files.write(dir.resolve("modem-sim.pid"), List.of(Long.toString(p.pid())), StandardCharsets.UTF_8);
        return new ModemSim(p, path, control, log, dir.resolve("modem-sim.pid"));
    }

    public String terminal() {
        return terminal;
    }

    public Path controlPath() {
        return control;
    }

    public Path logPath() {
        return log;
    }

    public long pid() {
        return process.pid();
    }

    /** Sends one control command and waits (at most 5 s) until the modem has logged its outcome. */
    public boolean control(String command) throws IOException, InterruptedException {
        int before = count("CTL-");
        try (OutputStream out = Files.newOutputStream(control)) {
            out.write((command + "\n").getBytes(StandardCharsets.UTF_8));
        }
        long end = System.nanoTime() + 5_000_000_000L;
        while (System.nanoTime() < end) {
            List<String> done = lines("CTL-");
            if (done.size() > before) {
                return done.get(done.size() - 1).startsWith("CTL-OK");
            }
            Thread.sleep(20);
        }
        return false;
    }

    private int count(String prefix) throws IOException {
        return lines(prefix).size();
    }

    /** Every log line beginning with prefix. */
    public List<String> lines(String prefix) throws IOException {
        List<String> out = new ArrayList<>();
        if (!Files.exists(log)) {
            return out;
        }
        // The log may hold bytes that are no UTF-8 (binary payloads): they read as U+FFFD.
        for (String line : new String(Files.readAllBytes(log), StandardCharsets.UTF_8).split("\n")) {
            if (line.startsWith(prefix)) {
                out.add(line);
            }
        }
        return out;
    }

    /** Log lines written since the last call. */
    public List<String> newLines() throws IOException {
        List<String> out = new ArrayList<>();
        if (!Files.exists(log)) {
            return out;
        }
        byte[] all = Files.readAllBytes(log);
        if (all.length < logOffset) {
            logOffset = 0;
        }
        int end = all.length;
        while (end > logOffset && all[end - 1] != '\n') {
            end--; // keep a line still being written for the next call
        }
        String fresh = new String(all, (int) logOffset, (int) (end - logOffset), StandardCharsets.UTF_8);
        logOffset = end;
        for (String line : fresh.split("\n")) {
            if (!line.isEmpty()) {
                out.add(line);
            }
        }
        return out;
    }

    /** The value of key= in a log line; text= runs to the end of the line. */
    public static String field(String line, String key) {
        String k = " " + key + "=";
        int at = line.indexOf(k);
        if (at < 0) {
            return "";
        }
        at += k.length();
        if (key.equals("text")) {
            return line.substring(at);
        }
        int end = line.indexOf(' ', at);
        return end < 0 ? line.substring(at) : line.substring(at, end);
    }

    @Override
    public void close() {
        if (process.isAlive()) {
            process.destroy();
            try {
                if (!process.waitFor(5, TimeUnit.SECONDS)) {
                    process.destroyForcibly();
                }
            } catch (InterruptedException e) {
                process.destroyForcibly();
                Thread.currentThread().interrupt();
            }
        }
        try {
            Files.deleteIfExists(pidFile);
        } catch (IOException e) {
            // a stale pid file names a process that is gone; the launcher checks
        }
    }
}
