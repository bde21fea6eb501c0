package com.qmx.demo;

import com.qmx.telvane.DeliveryReport;
import com.qmx.telvane.LongDelivery;
import com.qmx.telvane.LongMessage;
import com.qmx.telvane.LongMessagePlan;
import com.qmx.telvane.LongSendResult;
import com.qmx.telvane.MessageFormat;
import com.qmx.telvane.ModemInfo;
import com.qmx.telvane.ModemPort;
import com.qmx.telvane.PushResult;
import com.qmx.telvane.ReceivedMessage;
import com.qmx.telvane.SendResult;
import com.qmx.telvane.Telvane;
import com.qmx.telvane.TelvaneException;
import com.qmx.telvane.sim.ModemSim;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The messaging side of the console: the simulated modem driven through the
 * Java binding of Telvane, every outcome and status text shown, and what the
 * modem made of each request read back from its log. Given a port name it
 * drives that modem instead, without injecting messages and without clearing
 * the SIM unless asked to.
 */
final class ModemPart implements AutoCloseable {
    static final String DEFAULT_NUMBER = "13912345678";
    // Longer than one message (69 characters), so the library hands back a rest.
    static final String CHINESE_TEXT = "您好！您的来电已由电话盒记录并录音。这是一条经短信猫发出的中文短信，"
            + "一条短信最多七十个字左右，较长的内容会被分成几条发送，未发送的部分由函数库交还给应用程序，"
            + "再由应用程序提交。祝您工作顺利，谢谢！";
    static final String ENGLISH_TEXT = "Missed call from 13800138000 on line 0. The recording is saved.";
    static final String[][] INJECTED = {
        {"+8613800138000", "ucs2", "收到，谢谢！明天上午十点回电。"},
        {"10086", "gsm7", "Your balance is 12.50 CNY."},
    };
    // Longer than two messages of 67 units, with an emoji (a surrogate pair): one long message of three parts.
    static final String LONG_TEXT = "您好！这是一条长短信：电话盒记录了今天的全部来电，录音已保存在服务器上，"
            + "未接来电三次，已接来电五次，其中两次拨打了客服热线。请在方便的时候登录系统查看详细记录，"
            + "如有疑问请回复本短信或致电客服。长短信在手机上显示为一条完整的消息，不会被拆开。祝您愉快\uD83D\uDE00";
    // A long message injected by the simulated modem in three parts, stored out of order.
    static final String LONG_SENDER = "+8613800138000";
    static final int LONG_REFERENCE = 90;
    static final String LONG_ORDER = "2,3,1";
    static final String LONG_RECEIVED = "收到您的长短信，谢谢！明天上午十点我会准时到公司，届时一起查看录音和来电记录，"
            + "再讨论客服热线的安排。如有变化请提前告知，我们改到下午也可以。会议室已经订好了，在三楼东侧，"
            + "投影仪和电话会议设备都已调试完毕。另外，请把上周的来电统计表带来，我们需要核对未接来电的数量。"
            + "谢谢\uD83D\uDC4D";
    static final int REPORT_DELAY_MS = 200;
    static final int REPORT_WAIT_MS = 10_000;
    static final int REPORT_POLL_MS = 200;
    static final String PUSH_TITLE = "新来电记录";
    static final String PUSH_URL = "wap.example.com/calls";

    private final View view;
    private final Path program;
    private final String portName;
    private final String number;
    private final boolean clearSim;
    private final Path dir;
    private ModemSim modem;
    private ModemPort port;
    private ModemInfo info;
    private boolean reportsAsked;

    /**
     * @param program the simulated modem program, used when portName is null
     * @param number  destination of the messages and the push
     * @param clearSim clear a real modem's SIM too (the simulated one is always cleared)
     */
    ModemPart(View view, Path program, String portName, String number, boolean clearSim, Path dir) {
        this.view = view;
        this.program = program;
        this.portName = portName;
        this.number = number;
        this.clearSim = clearSim;
        this.dir = dir;
    }

    ModemSim sim() {
        return modem;
    }

    ModemPort port() {
        return port;
    }

    ModemInfo info() {
        return info;
    }

    /** The whole scripted run; returns false when the modem could not be reached. */
    boolean run() throws IOException, InterruptedException {
        try {
            view.say("Telvane version %s", Telvane.version());
        } catch (LinkageError e) {
            String why = String.valueOf(e.getMessage()).split("\n")[0];
            view.check(false, "Telvane library loaded (" + why + "); is -Djna.library.path set?");
            return false;
        }
        String name = portName;
        if (name == null) {
            Path inbox = dir.resolve("inbox.txt");
            // A message read long ago stays on the SIM until it is cleared.
            Files.write(inbox, List.of("status=read from=10086 ts=25/01/02,09:30:00+32 text=Old read message"),
                    StandardCharsets.UTF_8);
            try {
                modem = ModemSim.start(program, dir, inbox);
            } catch (IOException e) {
                view.check(false, "simulated modem started: " + e.getMessage());
                return false;
            }
            view.say("simulated modem running (pid %d) on %s, control %s, log %s", modem.pid(), modem.terminal(),
                    modem.controlPath(), modem.logPath());
            modemSaw();
            name = modem.terminal();
        }
        try {
            port = Telvane.open(name);
        } catch (TelvaneException e) {
            view.check(false, e.getMessage());
            return false;
        }
        view.check(true, "port " + port.name() + " opened");

        if (!init()) {
            return false;
        }
        sendAll("Chinese message", CHINESE_TEXT);
        sendAll("English message", ENGLISH_TEXT);
        if (modem != null) {
            receive();
        } else {
            receiveWhatIsThere();
        }
        push();
        if (modem != null || clearSim) {
            clear();
        } else {
            view.say("the SIM is left as it is (--clear-sim deletes every message on it)");
        }
        if (modem != null) {
            longMessages();
        }
        return true;
    }

    /**
     * Long messages on a responsive port: a Chinese text with an emoji sent
     * as one message with status reports asked, a set injected out of order
     * received as one, and the delivery of the sent one from its reports.
     */
    private void longMessages() throws IOException, InterruptedException {
        try {
            longMessagesOnce();
        } catch (TelvaneException e) {
            view.check(false, "long messages: " + e.getMessage());
        }
    }

    private void longMessagesOnce() throws IOException, InterruptedException, TelvaneException {
        view.say("long messages: responsive mode, bAutoInit (PDU format) again...");
        try {
            port.setResponsive(true);
            info = port.autoInit(MessageFormat.PDU);
        } catch (TelvaneException e) {
            view.check(false, "responsive mode for long messages: " + e.getMessage() + " " + View.printable(e.status()));
            return;
        }
        modemSaw();
        // The simulated network answers each part that asks for a report, a moment after it is sent.
        reportsAsked = modem.control("set reports delivered " + REPORT_DELAY_MS);
        LongMessagePlan plan = Telvane.plan(LONG_TEXT);
        view.say("iSendLongMsg to %s, %d characters, %s in %d part(s) of %s unit(s), status reports asked: \"%s\"",
                number, LONG_TEXT.codePointCount(0, LONG_TEXT.length()), plan.encoding(), plan.parts(),
                Arrays.toString(plan.partSizes()), LONG_TEXT);
        LongSendResult sent = port.sendLong(number, LONG_TEXT, true);
        view.say("long message: done %s, %d of %d part(s) sent, reference %d, message references %s, result %s",
                sent.done(), sent.sent(), sent.parts(), sent.reference(), Arrays.toString(sent.messageRefs()),
                sent.code());
        // The modem puts the parts together as the recipient's phone shows them.
        String shown = null;
        for (String line : modemSaw()) {
            if (line.startsWith("SET ")) {
                shown = ModemSim.field(" " + line, "text");
            }
        }
        view.check(sent.done() && sent.parts() == plan.parts() && LONG_TEXT.equals(shown),
                "long message sent as one: " + sent.parts() + " parts with reference " + sent.reference()
                        + ", the phone shows the whole text");

        receiveLong();
        followDelivery(sent);
    }

    /** A long message the simulated modem injects in parts, out of order, received as one. */
    private void receiveLong() throws IOException, InterruptedException {
        view.say("injecting a long message (modem: inject-long, parts stored in the order %s) from %s", LONG_ORDER,
                LONG_SENDER);
        boolean injected = modem.control("inject-long from=" + LONG_SENDER + " enc=ucs2 ref=" + LONG_REFERENCE
                + " order=" + LONG_ORDER + " text=" + LONG_RECEIVED);
        modemSaw();
        view.say("iRecvLongMsg...");
        List<LongMessage> got = port.receiveLong();
        for (LongMessage m : got) {
            view.say("received %s from %s at %s, %d of %d part(s), reference %d: \"%s\"", m.kind(), m.sender(),
                    m.timestamp(), m.receivedParts(), m.parts(), m.reference(), m.text());
        }
        modemSaw();
        boolean one = injected && got.size() == 1 && !got.get(0).incomplete();
        view.check(one && got.get(0).text().equals(LONG_RECEIVED) && got.get(0).sender().equals(LONG_SENDER),
                "long message received as one: " + (one ? got.get(0).parts() : 0) + " parts from " + LONG_SENDER
                        + ", text as injected");
    }

    /** The network's reports of each part, read until the long message counts as delivered. */
    private void followDelivery(LongSendResult sent) throws IOException, InterruptedException, TelvaneException {
        view.say("iReadReports until every part's report is in (at most %d s)...", REPORT_WAIT_MS / 1000);
        LongDelivery delivery = port.deliveryOf(sent);
        long end = System.nanoTime() + REPORT_WAIT_MS * 1_000_000L;
        while (reportsAsked && !delivery.delivered() && System.nanoTime() < end) {
            for (DeliveryReport r : port.readReports(true)) {
                view.say("report: to %s, message reference %d, status %d %s at %s, part %d of %d", r.recipient(),
                        r.messageRef(), r.status(), r.state(), r.discharged(), r.part(), r.parts());
            }
            delivery = port.deliveryOf(sent);
            if (!delivery.delivered()) {
                Thread.sleep(REPORT_POLL_MS);
            }
        }
        modemSaw();
        view.say("delivery of the long message: %s", delivery);
        view.check(delivery.delivered(), "delivery reports: long message delivered, " + delivery.deliveredParts()
                + " of " + delivery.parts() + " part(s)");
    }

    private boolean init() throws IOException {
        view.say("bAutoInit (PDU format)...");
        try {
            info = port.autoInit(MessageFormat.PDU);
        } catch (TelvaneException e) {
            view.check(false, "modem initialised: status " + View.printable(e.status()));
            return false;
        }
        view.check(info.baudRate() == 9600 && !info.smscNumber().isEmpty(),
                "modem initialised in PDU format: baud rate " + info.baudRate() + ", service centre "
                        + info.smscNumber());
        modemSaw();
        return true;
    }

    /** Sends a text part by part, each rest handed back by the library going out next. */
    private void sendAll(String what, String text) throws IOException {
        view.say("sending the %s to %s: \"%s\"", what, number, text);
        String left = text;
        int part = 0;
        boolean all = true;
        while (!left.isEmpty() && part < 20) {
            part++;
            SendResult r = port.sendMessage(number, left, info.smscNumber());
            view.say("part %d: sent %s, status \"%s\", number used %s, rest %d character(s)", part, r.sent(),
                    View.printable(r.status()), r.number(), r.rest().length());
            modemSaw();
            if (!r.sent()) {
                all = false;
                break;
            }
            left = r.rest();
        }
        view.check(all && left.isEmpty(), what + " sent in " + part + " part(s), status \"发送成功\"");
    }

    private void receive() throws IOException, InterruptedException {
        view.say("injecting %d messages into the modem through its control channel", INJECTED.length);
        boolean injected = true;
        for (String[] m : INJECTED) {
            injected &= modem.control("inject from=" + m[0] + " enc=" + m[1] + " text=" + m[2]);
        }
        modemSaw();
        view.check(injected, "messages injected");
        view.say("iRecvMsg (PDU format)...");
        List<ReceivedMessage> got = port.receive(MessageFormat.PDU);
        for (ReceivedMessage m : got) {
            view.say("received [index %c] from %s at %s, coding %d, service centre %s: \"%s\"", m.storageIndex(),
                    m.peerNumber(), time(m.timestamp()), m.codingScheme(), m.smscNumber(), m.text());
        }
        List<String> texts = new ArrayList<>();
        for (ReceivedMessage m : got) {
            texts.add(m.text());
        }
        boolean all = got.size() == INJECTED.length;
        for (String[] m : INJECTED) {
            all &= texts.contains(m[2]);
        }
        view.check(all, "received " + got.size() + " message(s), texts as injected");
        // The library deletes what it reported; the modem's log shows the deletions.
        List<String> deleted = new ArrayList<>();
        for (String line : modemSaw()) {
            if (line.startsWith("DELETE index=")) {
                deleted.add(ModemSim.field(" " + line, "index"));
            }
        }
        view.check(deleted.size() == got.size() && !deleted.isEmpty(),
                "received messages deleted from the modem's storage (index " + String.join(", ", deleted) + ")");
    }

    /** A real modem: shows the unread messages it holds (the library deletes them). */
    private void receiveWhatIsThere() {
        view.say("iRecvMsg (PDU format)...");
        List<ReceivedMessage> got = port.receive(MessageFormat.PDU);
        for (ReceivedMessage m : got) {
            view.say("received [index %c] from %s at %s, coding %d: \"%s\"", m.storageIndex(), m.peerNumber(),
                    time(m.timestamp()), m.codingScheme(), m.text());
        }
        view.say("%d unread message(s) received and deleted from the modem", got.size());
    }

    private void push() throws IOException {
        view.say("bSendWapPush to %s: title \"%s\", URL http://%s", number, PUSH_TITLE, PUSH_URL);
        PushResult r = port.sendWapPush(number, PUSH_TITLE, PUSH_URL);
        view.say("WAP push: sent %s, status \"%s\"", r.sent(), r.status());
        boolean seen = false;
        for (String line : modemSaw()) {
            seen |= line.startsWith("SUBMIT-SI") && line.contains("href=http://" + PUSH_URL)
                    && line.contains("text=" + PUSH_TITLE);
        }
        view.check(r.sent() && (seen || modem == null), "WAP push sent, status \"" + r.status() + "\""
                + (modem == null ? "" : ", the modem read back the link"));
    }

    private void clear() throws IOException {
        view.say("bClrSIM...");
        boolean ok = port.clearSim();
        boolean all = modem == null;
        for (String line : modemSaw()) {
            all |= line.startsWith("DELETE flag=4");
        }
        view.check(ok && all, "SIM cleared (result " + ok + ")");
    }

    /** yymmddhhmmsszz as 20yy-mm-dd hh:mm:ss (zone in quarter hours); other texts unchanged. */
    static String time(String ts) {
        if (!ts.matches("\\d{12}-?\\d{2}")) {
            return ts;
        }
        return String.format("20%s-%s-%s %s:%s:%s zone %s", ts.substring(0, 2), ts.substring(2, 4),
                ts.substring(4, 6), ts.substring(6, 8), ts.substring(8, 10), ts.substring(10, 12), ts.substring(12));
    }

    /** Shows the modem's log lines about messages since the last look, and returns them. */
    List<String> modemSaw() throws IOException {
        if (modem == null) {
            return new ArrayList<>();
        }
        List<String> lines = modem.newLines();
        for (String line : lines) {
            String shown = describe(line);
            if (shown != null) {
                view.say("  modem: %s", shown);
            }
        }
        return lines;
    }

    private static String describe(String line) {
        String tag = line.split(" ", 2)[0];
        String l = " " + line;
        switch (tag) {
            case "SUBMIT":
                if (!"pdu".equals(ModemSim.field(l, "mode"))) {
                    return "SUBMIT text to " + ModemSim.field(l, "da") + ": \"" + ModemSim.field(l, "text") + "\"";
                }
                String coding = ModemSim.field(l, "coding");
                return "SUBMIT PDU to " + ModemSim.field(l, "da") + ", coding " + coding
                        + ("8bit".equals(coding) ? ", " + ModemSim.field(l, "udl") + " octets of data"
                                : ": \"" + ModemSim.field(l, "text") + "\"");
            case "STORE":
                return "stored a message at index " + ModemSim.field(l, "index")
                        + ("0".equals(ModemSim.field(l, "status")) ? " (unread)" : " (read)");
            case "SUBMIT-SI":
                return "Service Indication " + line.substring(tag.length() + 1);
            case "SET":
                if ("8bit".equals(ModemSim.field(l, "coding"))) {
                    return null;
                }
                return "the recipient's phone shows one message of " + ModemSim.field(l, "parts") + " parts: \""
                        + ModemSim.field(l, "text") + "\"";
            case "SUBMIT-PART":
            case "INJECT-LONG":
            case "REPORT":
            case "SUBMIT-REJECT":
            case "STORE-REPORT":
            case "DELETE":
                return line;
            case "CTL-ERR":
                return line;
            default:
                return null;
        }
    }

    @Override
    public void close() {
        if (port != null) {
            port.close();
        }
        if (modem != null) {
            modem.close();
        }
    }
}
