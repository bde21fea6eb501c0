package com.qmx.telvane;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** One simulated modem for a test class: its own terminal, log and control FIFO. */
final class ModemSimFixture implements AutoCloseable {
    final Path dir;
    final String terminal;
    private final Path log;
    private final Path control;
    private final Process process;

    ModemSimFixture(String... options) throws IOException {
        String program = System.getProperty("telvane.modemSim");
        if (program == null) {
            throw new IllegalStateException("-Dtelvane.modemSim=<modem-sim program> is not set");
        }
        dir = Files.createTempDirectory("telvane-java-test");
        log = dir.resolve("modem.log");
        control = dir.resolve("modem.ctl");
        List<String> cmd = new ArrayList<>(List.of(program, "--log", log.toString(), "--control", control.toString()));
        cmd.addAll(Arrays.asList(options));
        ProcessBuilder pb = new ProcessBuilder(cmd);
        pb.redirectError(ProcessBuilder.Redirect.INHERIT);
        process = pb.start();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            terminal = out.readLine();
        }
        if (terminal == null) {
            process.destroy();
            throw new IOException("modem-sim did not start");
        }
    }

    /** Sends one control command and waits until the modem has logged its outcome. */
    void control(String command) throws IOException, InterruptedException {
        int before = lines("CTL-").size();
        try (OutputStream out = Files.newOutputStream(control)) {
            out.write((command + "\n").getBytes(StandardCharsets.UTF_8));
        }
        long end = System.nanoTime() + 5_000_000_000L;
        while (lines("CTL-").size() == before && System.nanoTime() < end) {
            Thread.sleep(10);
        }
        List<String> done = lines("CTL-");
        if (done.size() == before || !done.get(done.size() - 1).startsWith("CTL-OK")) {
            throw new IllegalStateException("control command failed: " + command);
        }
    }

    /** Log lines beginning with prefix. */
    List<String> lines(String prefix) throws IOException {
        List<String> out = new ArrayList<>();
        if (Files.exists(log)) {
            for (String line : Files.readAllLines(log, StandardCharsets.UTF_8)) {
                if (line.startsWith(prefix)) {
                    out.add(line);
                }
            }
        }
        return out;
    }

    /** Log lines beginning with prefix that came after the first skip of them. */
    List<String> linesAfter(String prefix, int skip) throws IOException {
        List<String> all = lines(prefix);
        return all.subList(Math.min(skip, all.size()), all.size());
    }

    /** The value of key= in a log line; text= runs to the end. */
    static String field(String line, String key) {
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
    public void close() throws IOException {
        process.destroy();
        try {
            if (!process.waitFor(5, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
        if (System.getenv("TELVANE_KEEP_LOGS") == null) {
            Files.deleteIfExists(log);
            Files.deleteIfExists(control);
            Files.deleteIfExists(dir);
        } else {
            System.err.println("modem log kept in " + log);
        }
    }
}
