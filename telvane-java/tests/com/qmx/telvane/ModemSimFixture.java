package com.qmx.telvane;

import com.qmx.telvane.sim.ModemSim;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

/**
 * One simulated modem for a test class, started by the console's own modem
 * driver in a folder of its own (terminal link, log, control FIFO).
 */
final class ModemSimFixture implements AutoCloseable {
    final Path dir;
    final String terminal;
    private final ModemSim modem;

    ModemSimFixture(String... options) throws IOException {
        String program = System.getProperty("telvane.modemSim");
        if (program == null) {
            throw new IllegalStateException("-Dtelvane.modemSim=<modem-sim program> is not set");
        }
        dir = Files.createTempDirectory("telvane-java-test");
        modem = ModemSim.start(Path.of(program), dir, null, options);
        terminal = modem.terminal();
    }

    /** Opens the modem's port in responsive mode (3 s and 15 s time-outs), initialised in PDU format. */
    ModemPort openResponsive() throws TelvaneException {
        ModemPort port = Telvane.open(terminal);
        try {
            port.setResponsive(true);
            port.setTimeouts(3000, 15000);
            port.autoInit(MessageFormat.PDU);
        } catch (TelvaneException | RuntimeException e) {
            port.close();
            throw e;
        }
        return port;
    }

    /** Closes the port, then the modem; either may be null (a set-up that failed half way). */
    static void closeBoth(ModemPort port, ModemSimFixture modem) throws IOException {
        if (port != null) {
            port.close();
        }
        if (modem != null) {
            modem.close();
        }
    }

    /** Sends one control command and waits until the modem has logged its outcome. */
    void control(String command) throws IOException, InterruptedException {
        if (!modem.control(command)) {
            throw new IllegalStateException("control command failed: " + command);
        }
    }

    /** Log lines beginning with prefix. */
    List<String> lines(String prefix) throws IOException {
        return modem.lines(prefix);
    }

    /** Log lines beginning with prefix that came after the first skip of them. */
    List<String> linesAfter(String prefix, int skip) throws IOException {
        List<String> all = lines(prefix);
        return all.subList(Math.min(skip, all.size()), all.size());
    }

    @Override
    public void close() throws IOException {
        modem.close();
        Path err = dir.resolve("modem-sim.err");
        if (Files.exists(err) && Files.size(err) > 0) {
            System.err.print(Files.readString(err));
        }
        if (System.getenv("TELVANE_KEEP_LOGS") == null) {
            try (Stream<Path> files = Files.walk(dir)) {
                for (Path p : (Iterable<Path>) files.sorted(Comparator.reverseOrder())::iterator) {
                    Files.deleteIfExists(p);
                }
            }
        } else {
            System.err.println("modem log kept in " + modem.logPath());
        }
    }
}
