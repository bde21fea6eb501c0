package com.qmx.demo;

import com.qmx.telvane.MessageFormat;
import com.qmx.telvane.ModemPort;
import com.qmx.telvane.PushResult;
import com.qmx.telvane.ReceivedMessage;
import com.qmx.telvane.SendResult;
import com.qmx.telvane.TelvaneException;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;

/**
 * The telephony console: the phone boxes through CUtil and the GSM modem
 * through Telvane, each step's outcome shown. Its view goes to standard
 * error; standard output carries the phone-box engine's own trace lines.
 *
 * <pre>
 * TelephonyConsole (--modem-sim PATH | --port NAME [--to NUMBER] [--clear-sim]) [--work DIR]
 *                  [--interactive] [--ubox-ctl PATH] [--dial NUMBER] [--phone-seconds N]
 *                  [--charset NAME] [--skip-phone] [--skip-modem]
 * </pre>
 */
public final class TelephonyConsole {
    private Path modemSim;
    private String portName;
    private String to = ModemPart.DEFAULT_NUMBER;
    private boolean clearSim;
    private Path work;
    private Path uboxCtl;
    private boolean interactive;
    private boolean skipPhone;
    private boolean skipModem;
    private String dialNumber = "10086";
    private int phoneSeconds = 60;
    private Charset charset = StandardCharsets.UTF_8;

    private View view;
    private PhonePart phone;
    private ModemPart modem;
    private volatile boolean stopping;
    private boolean closed;

    private TelephonyConsole() {
    }

    private static final String USAGE = String.join("\n",
            "usage: TelephonyConsole --modem-sim PATH [options]",
            "       TelephonyConsole --port NAME [--to NUMBER] [--clear-sim] [options]",
            "  --modem-sim PATH     the simulated modem program (started by the console)",
            "  --port NAME          a real modem's serial port instead (COM3, /dev/ttyUSB0)",
            "  --to NUMBER          destination of the messages and the push (default 13912345678)",
            "  --clear-sim          with --port: also delete every message on the SIM",
            "  --work DIR           recordings, modem log and control FIFO (default: a new temporary folder)",
            "  --interactive        keep running after the scenario; drive the boxes and the modem by hand",
            "  --ubox-ctl PATH      the phone-box control tool, named in the interactive help",
            "  --dial NUMBER        number dialled out on line 0 (default 10086)",
            "  --phone-seconds N    longest wait for the phone-box scenario (default 60)",
            "  --charset NAME       encoding of the console's output and input (default UTF-8)",
            "  --skip-phone         no phone-box part",
            "  --skip-modem         no modem part",
            "The phone boxes follow UBOX_SIM_SCRIPT / UBOX_SIM_BOXES of the simulated driver.");

    private int parse(String[] args) {
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            boolean hasValue = i + 1 < args.length;
            switch (a) {
                case "--interactive": interactive = true; break;
                case "--skip-phone": skipPhone = true; break;
                case "--skip-modem": skipModem = true; break;
                case "--clear-sim": clearSim = true; break;
                case "-h":
                case "--help":
                    System.err.println(USAGE);
                    return 0;
                default:
                    if (!hasValue || !a.startsWith("--")) {
                        System.err.println("TelephonyConsole: unknown or incomplete option " + a + "\n" + USAGE);
                        return 2;
                    }
                    String v = args[++i];
                    switch (a) {
                        case "--modem-sim": modemSim = Paths.get(v); break;
                        case "--port": portName = v; break;
                        case "--to": to = v; break;
                        case "--work": work = Paths.get(v); break;
                        case "--ubox-ctl": uboxCtl = Paths.get(v); break;
                        case "--dial": dialNumber = v; break;
                        case "--charset": charset = Charset.forName(v); break;
                        case "--phone-seconds":
                            try {
                                phoneSeconds = Integer.parseInt(v);
                            } catch (NumberFormatException e) {
                                System.err.println("TelephonyConsole: --phone-seconds needs a number");
                                return 2;
                            }
                            break;
                        default:
                            System.err.println("TelephonyConsole: unknown option " + a + "\n" + USAGE);
                            return 2;
                    }
            }
        }
        if (!skipModem && modemSim == null && portName == null) {
            System.err.println("TelephonyConsole: --modem-sim PATH or --port NAME is needed for the modem part\n"
                    + USAGE);
            return 2;
        }
        return -1;
    }

    public static void main(String[] args) throws Exception {
        TelephonyConsole c = new TelephonyConsole();
        int r = c.parse(args);
        if (r >= 0) {
            System.exit(r);
        }
        System.exit(c.run());
    }

    private int run() throws IOException, InterruptedException {
        view = new View(charset);
        if (work == null) {
            work = Files.createTempDirectory("telephony-console");
        }
        Files.createDirectories(work);
        Runtime.getRuntime().addShutdownHook(new Thread(this::shutdown, "console-cleanup"));
        view.plain("Telephony console: phone boxes through CUtil, GSM modem through Telvane");
        view.plain("work folder " + work.toAbsolutePath());

        try {
            if (!skipPhone) {
                view.heading("Phone boxes (script " + System.getenv().getOrDefault("UBOX_SIM_SCRIPT", "none") + ")");
                boolean up;
                try {
                    phone = new PhonePart(view, work.resolve("recordings"), dialNumber);
                    up = phone.start();
                } catch (LinkageError e) {
                    view.check(false, "phone-box libraries loaded (" + e + "); is -Djava.library.path set?");
                    phone = null;
                    up = false;
                }
                if (up) {
                    phone.runScenario(phoneSeconds * 1000L);
                    if (!interactive) {
                        phone.close();
                    }
                }
            }
            if (!skipModem) {
                view.heading(portName == null ? "GSM modem (simulated, " + modemSim + ")" : "GSM modem on " + portName);
                modem = new ModemPart(view, portName == null ? modemSim : null, portName, to, clearSim, work);
                modem.run();
            }
            summary();
            if (interactive) {
                interact();
            }
        } finally {
            shutdown();
        }
        return view.failures().isEmpty() && view.checks() > 0 ? 0 : 1;
    }

    private void summary() {
        List<String> failed = view.failures();
        view.heading("Summary");
        if (failed.isEmpty()) {
            view.plain("scenario finished: all " + view.checks() + " steps as expected");
        } else {
            view.plain("scenario finished: " + failed.size() + " of " + view.checks() + " steps FAILED:");
            for (String f : failed) {
                view.plain("  " + f);
            }
        }
    }

    // ---- interactive mode ----

    private void interact() throws IOException, InterruptedException {
        ModemPort port = modem == null ? null : modem.port();
        if (port != null && port.isOpen()) {
            // bClrSIM left the modem in text format; PDU format again for receiving and pushing.
            try {
                modem.port().autoInit(MessageFormat.PDU);
            } catch (TelvaneException e) {
                view.say("re-initialising the modem failed: %s", e.status());
            }
        }
        help();
        Thread poller = null;
        if (phone != null && phone.lineCount() > 0) {
            poller = new Thread(() -> {
                while (!stopping) {
                    phone.poll();
                    sleep(100);
                }
            }, "line-poller");
            poller.setDaemon(true);
            poller.start();
        }
        Thread receiver = null;
        if (port != null && port.isOpen()) {
            receiver = new Thread(() -> {
                while (!stopping) {
                    List<ReceivedMessage> got = port.receive(MessageFormat.PDU);
                    for (ReceivedMessage m : got) {
                        view.say("received [index %c] from %s at %s: \"%s\"", m.storageIndex(), m.peerNumber(),
                                ModemPart.time(m.timestamp()), m.text());
                    }
                    sleep(1000);
                }
            }, "modem-receiver");
            receiver.setDaemon(true);
            receiver.start();
        }
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, charset));
        String line;
        while (!stopping && (line = in.readLine()) != null) {
            if (!command(line.trim())) {
                break;
            }
        }
        stopping = true;
        if (poller != null) {
            poller.join(2000);
        }
        if (receiver != null) {
            receiver.join(15000);
        }
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private void help() {
        String ctl = uboxCtl == null ? "ubox-ctl" : uboxCtl.toString();
        String sock = System.getenv().getOrDefault("UBOX_SIM_CONTROL", "/tmp/ubox-sim-<uid>.sock");
        view.heading("Interactive mode");
        view.plain("The lines are polled and shown as they change; unread messages are fetched every few seconds.");
        view.plain("Drive the phone boxes from another terminal:");
        view.plain("  UBOX_SIM_CONTROL=" + sock + " " + ctl + " ring 101");
        view.plain("  UBOX_SIM_CONTROL=" + sock + " " + ctl + " \"cid 101 13800138000\"");
        view.plain("  (also: dtmf 101 123#, offhook 101, onhook 101, unplug 102, plug 102, status)");
        if (modem != null && modem.sim() != null) {
            view.plain("Send messages into the modem:");
            view.plain("  echo 'inject from=+8613800138000 text=你好' > " + modem.sim().controlPath());
            view.plain("  (modem log: " + modem.sim().logPath() + ")");
        }
        view.plain("Commands here:");
        view.plain("  sms NUMBER TEXT          send a message");
        view.plain("  push NUMBER URL TITLE    send a WAP push (URL without http://)");
        view.plain("  dial LINE DIGITS         dial out on a line");
        view.plain("  help | quit              (end of input quits too)");
    }

    /** Runs one typed command; false to quit. */
    private boolean command(String line) throws IOException {
        if (line.isEmpty()) {
            return true;
        }
        String[] w = line.split("\\s+", 4);
        ModemPort port = modem == null ? null : modem.port();
        switch (w[0]) {
            case "quit":
            case "exit":
                return false;
            case "help":
                help();
                return true;
            case "dial":
                if (w.length < 3 || phone == null) {
                    view.plain("dial LINE DIGITS");
                    return true;
                }
                try {
                    phone.dial(Integer.parseInt(w[1]), w[2]);
                } catch (NumberFormatException e) {
                    view.plain("dial LINE DIGITS: LINE is a number");
                }
                return true;
            case "sms":
                if (w.length < 3 || port == null || modem.info() == null) {
                    view.plain("sms NUMBER TEXT (needs an initialised modem)");
                    return true;
                }
                String text = line.split("\\s+", 3)[2];
                SendResult r = port.sendMessage(w[1], text, modem.info().smscNumber());
                view.say("sms: sent %s, status \"%s\", rest \"%s\"", r.sent(), View.printable(r.status()), r.rest());
                modem.modemSaw();
                return true;
            case "push":
                if (w.length < 4 || port == null) {
                    view.plain("push NUMBER URL TITLE");
                    return true;
                }
                PushResult p = port.sendWapPush(w[1], w[3], w[2]);
                view.say("push: sent %s, status \"%s\"", p.sent(), p.status());
                modem.modemSaw();
                return true;
            default:
                view.plain("unknown command; type help");
                return true;
        }
    }

    /** Ends everything this program started; safe to call twice and from the shutdown hook. */
    private synchronized void shutdown() {
        if (closed) {
            return;
        }
        closed = true;
        stopping = true;
        if (phone != null) {
            phone.close();
        }
        if (modem != null) {
            modem.close();
        }
    }
}
