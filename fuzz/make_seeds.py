#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/. Run from anywhere; the files
are kept in the repository, so this is needed only to change them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = b"SEED"  # first four bytes of a reply stream: how it is cut into reads


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def gbk(s):
    return s.encode("gbk")


def text_entry(index, oa, body, stamp=b"08/05/20,10:15:30+32", stat=b"REC UNREAD"):
    return b"\r\n+CMGL: " + index + b',"' + stat + b'","' + oa + b'",,"' + stamp + b'"\r\n' + body


UCS2_PDU = b"0891683108100005F0040D91683119325476F8000880500201510323044F60597D"
SEPTET_PDU = b"0891683108100005F0040D91683119325476F80000805002015103230731D98C56B3DD00"
BYTES_PDU = b"0891683108100005F0040D91683119325476F800048050020151032303414243"


def pdu_entry(index, pdu):
    return b"\r\n+CMGL: " + index + b",0,," + str(len(pdu) // 2 - 9).encode() + b"\r\n" + pdu


OK = b"\r\n\r\nOK\r\n"

# iRecvMsg, text format
put("recv_text", "one_entry", SEED + b'AT+CMGL="REC UNREAD"\r' + text_entry(b"3", b"+8613912345678", b"Hello") + OK)
put("recv_text", "nothing_unread", SEED + b'AT+CMGL="REC UNREAD"\r\r\nOK\r\n')
put("recv_text", "two_entries_gbk", SEED + text_entry(b"12", b"+8613912345678", gbk("你好，世界"))
    + text_entry(b"7", b"10086", b"line one\r\nline two", b"08/05/20,10:15:30-08") + OK)
put("recv_text", "phonebook_name", SEED + b'\r\n+CMGL: 4,"REC UNREAD","+8613912345678","Zhang",'
    b'"08/05/20,10:15:30+32"\r\nHi' + OK)
put("recv_text", "long_body", SEED + text_entry(b"1", b"+8613912345678", gbk("长") * 120) + OK)
put("recv_text", "long_originator", SEED + text_entry(b"1", b"+86139123456789012345678901234567890", b"x") + OK)
put("recv_text", "fifty_three", SEED + b"".join(
    text_entry(str(i).encode(), b"+8613912345678", b"m%d" % i) for i in range(1, 54)) + OK)
put("recv_text", "unfinished", SEED + text_entry(b"2", b"+8613912345678", b"cut off here"))
put("recv_text", "noise", SEED + b"\x00\xff+CMGL:\x00+CMGL: ,\"\",,\"\r\n+CMGL: 99999999,\"x\"" + b"\x1a\x1b" * 8 + OK)

# iRecvMsg, PDU format
put("recv_pdu", "ucs2", SEED + b"AT+CMGL=0\r" + pdu_entry(b"1", UCS2_PDU) + OK)
put("recv_pdu", "three_codings", SEED + pdu_entry(b"1", UCS2_PDU) + pdu_entry(b"12", SEPTET_PDU)
    + pdu_entry(b"5", BYTES_PDU) + OK)
put("recv_pdu", "not_ours", SEED + pdu_entry(b"1", b"07913108100005F0" + UCS2_PDU[16:]) + pdu_entry(b"2", UCS2_PDU) + OK)
put("recv_pdu", "truncated", SEED + pdu_entry(b"3", UCS2_PDU[:40]) + OK)
put("recv_pdu", "fifty_two", SEED + b"".join(pdu_entry(str(i).encode(), BYTES_PDU) for i in range(52)) + OK)
put("recv_pdu", "nothing_unread", SEED + b"AT+CMGL=0\r\r\nOK\r\n")

# SMS-DELIVER decoder: 0x01 + octets, or 0x00 + hex text
for name, pdu in (("ucs2", UCS2_PDU), ("septets", SEPTET_PDU), ("bytes", BYTES_PDU)):
    put("deliver", name + "_octets", b"\x01" + bytes.fromhex(pdu.decode()))
    put("deliver", name + "_hex", b"\x00" + pdu)
put("deliver", "septets_160", b"\x01" + bytes.fromhex("0891683108100005F0040D91683119325476F8000080500201510323A0")
    + bytes(140))
put("deliver", "no_smsc_odd_number", b"\x01" + bytes.fromhex("0004058121436500088050020151032304") + gbk("你好").decode("gbk").encode("utf-16-be"))
put("deliver", "lower_case_hex", b"\x00" + UCS2_PDU.lower())

# bSendMsg: flags, text, number, service centre, then the modem's replies
CONFIRM = SEED + b"\r\n> " + b"\r\n+CMGS: 12\r\n\r\nOK\r\n"
put("send", "text_ascii", b"\x00Hello there\x0013912345678\x008613800100500\x00" + CONFIRM)
put("send", "text_pdu_format", b"\x01Hello\x0010086\x008613800100500\x00" + CONFIRM)
put("send", "chinese", b"\xfe" + gbk("你好，世界") + b"\x0013912345678\x008613800100500\x00" + CONFIRM)
put("send", "chinese_long", b"\xfe" + gbk("短信") * 50 + b"\x008613912345678\x00+8613800100500\x00" + CONFIRM)
put("send", "ascii_long", b"\x00" + b"abcdefghij" * 20 + b"\x00+8613912345678\x00\x00" + SEED + b"\r\nERROR\r\n")
put("send", "bad_number", b"\x00hi\x00139-1234\x008613800100500\x00" + CONFIRM)
put("send", "refused_8613", b"\x00hi\x00861391234\x008613800100500\x00" + CONFIRM)
put("send", "ctrl_z_body", b"\x00a\x1ab\x1bc\x0013912345678\x00\x00" + CONFIRM)
put("send", "bad_smsc", b"\x80" + gbk("你") + b"\x0013912345678\x0086138001005001234567\x00" + CONFIRM)
put("send", "silent", b"\x00hello\x0013912345678\x00\x00")

# bSendWapPush: number, title, URL, room of a tight buffer, replies
put("wap_push", "basic", b"13912345678\x00" + gbk("新闻") + b"\x00wap.qq.com\x00\xff" + CONFIRM)
put("wap_push", "empty_title", b"13912345678\x00\x00wap.qq.com\x00\x10")
put("wap_push", "empty_url", b"13912345678\x00title\x00\x00\x10")
put("wap_push", "short_number", b"1391234567\x00title\x00url\x00\x10")
put("wap_push", "long_texts", b"13912345678\x00" + b"t" * 50 + b"\x00" + b"u" * 54 + b"\x00\x40" + CONFIRM)
put("wap_push", "too_long", b"13912345678\x00" + gbk("标题") * 10 + b"\x00" + b"u" * 60 + b"\x00\x40" + CONFIRM)
put("wap_push", "error", b"13912345678\x00t\x00u\x00\xff" + SEED + b"\r\n> \r\n+CMS ERROR: 500\r\n")

# bClrSIM: the replies to the format switch, the listing and the deletion
LIST = b'AT+CMGL="ALL"\r' + text_entry(b"1", b"+8613912345678", b"hi", stat=b"REC READ") + OK
put("clr_sim", "messages_deleted", SEED + b"AT+CMGF=1\r\r\nOK\r\n" + LIST + b"AT+CMGD=1,4\r\r\nOK\r\n")
put("clr_sim", "empty_sim", SEED + b"AT+CMGF=1\r\r\nOK\r\n" + b'AT+CMGL="ALL"\r\r\nOK\r\n')
put("clr_sim", "echo_off", SEED + b"\r\nOK\r\n" + LIST[14:] + b"\r\nOK\r\n")
put("clr_sim", "long_listing", SEED + b"\r\nOK\r\n" + b"x" * 6000 + LIST + b"y" * 9000 + b"AT+CMGD=1,4\r\r\nOK\r\n")
put("clr_sim", "refused", SEED + b"\r\nOK\r\n" + LIST + b"AT+CMGD=1,4\r\r\n+CMS ERROR: 321\r\n")

# vigil's command line: arguments separated by zero bytes
def argv(*args):
    return b"\x00".join(a.encode("latin-1") if isinstance(a, str) else a for a in args)

put("vigil_options", "add", argv("vigil", "-add", "/name:mysrv", "-cmdline:c:\\tools\\app.exe -a",
                                 "-starttype=DemandStart", "-depen:Tcpip/Afd", "-priority:High"))
put("vigil_options", "usage", argv("vigil", "-h", "-add"))
put("vigil_options", "question", argv("vigil", "/?"))
put("vigil_options", "no_option", argv("vigil", "add"))
put("vigil_options", "numbers", argv("vigil", "/typeNum:272", "/priNum:-5", "/TYPENUM:1", "-stop", "-start"))
put("vigil_options", "words", argv("vigil", "/type:interactiveprocess", "/errctl:ErrorSevere", "/type:Bogus",
                                   "/priNum:0x80", "-remove"))
put("vigil_options", "runsrv", argv("C:\\vigil.exe", "/RunSrv", "/cmdline:app.exe", "/name:svc", "/typeNum:16",
                                    "/priNum:32"))
put("vigil_options", "odd", argv("vigil", "-", "-:x", "--add", "a/b", "/desc=a=b", "-depen:/x//", "/name",
                                 "/name:", b"/dispname:\xc4\xe3\xba\xc3", "-runsrv", "-listgrp"))

# Installed command line: type, priority, program path, command line, name
def roundtrip(t, p, prog, cmd, name):
    return struct.pack(">II", t, p) + prog + b"\x00" + cmd + b"\x00" + name


put("runsrv_roundtrip", "plain", roundtrip(16, 32, b"C:\\vigil\\vigil.exe", b"c:\\tools\\app.exe -arg1 -arg2", b"mysrv"))
put("runsrv_roundtrip", "quotes", roundtrip(272, 128, b"C:\\Program Files\\vigil.exe",
                                            b'"C:\\Program Files\\App\\app.exe" -config "c:\\my dir\\" -x', b'a"b'))
put("runsrv_roundtrip", "backslashes", roundtrip(1, 256, b"vigil.exe", b"trailing\\\\", b"\\\"\\\\\""))
put("runsrv_roundtrip", "blanks", roundtrip(32, 64, b"C:\\a b\\v.exe", b"  lead\tand trail  ", b""))
put("runsrv_roundtrip", "gbk", roundtrip(16, 32, b"C:\\v.exe", gbk("你好 世界"), gbk("服务")))
put("runsrv_roundtrip", "big_numbers", roundtrip(0xFFFFFFFB, 0x80000000, b"v.exe", b"x", b"y"))
put("runsrv_roundtrip", "gbk_second_byte_5c", roundtrip(16, 32, b"C:\\\x95\x5c\\v.exe", b"x \x95\x5c", b"\x95\x5c\"\x95\x5c\\"))

# Listings longer than the 10240-byte collection
put("recv_text", "over_long_listing", SEED + b"".join(
    text_entry(str(i).encode(), b"+8613912345678", b"message number %d" % i) for i in range(1, 160)) + OK)
put("recv_pdu", "over_long_listing", SEED + b"".join(pdu_entry(str(i).encode(), UCS2_PDU) for i in range(1, 140)) + OK)

# Command lines for the splitting: a mode byte (1: GBK), then the line
for i, line in enumerate([
        b'"C:\\a b\\v.exe" /RunSrv /cmdline:"c:\\x\\app.exe -a \\"q\\"" /name:"n"',
        b'prog a\\\\b a\\\\\\"b "a b" c',
        b'prog "a""b" """" "a b\\\\" \t x\\',
        b'"unterminated prog name',
        b'  lead "" empty',
        b'p "\x95\x5c" \x95\x5c\\" "\xc4\xe3\\\\"']):
    put("cmdline_split", "line%d" % i, b"\x01" + line)
    put("cmdline_split", "line%d_single" % i, b"\x00" + line)

# Driver events and kivo_* calls: opcode byte (value % 8 picks the operation)
EVENT_CODES = [1, 2, 3, 10, 11, 12, 13, 15, 16, 21, 22, 23, 24, 30]


def ev(handle, code, arg=0, text=None):
    """Event from box handle 100..110 (a 32-bit handle when given as a tuple)."""
    h = bytes([handle - 100]) if isinstance(handle, int) else b"\xf0" + struct.pack(">i", handle[0])
    out = b"\x00" + h + bytes([EVENT_CODES.index(code)]) + struct.pack(">i", arg)
    return out + (text + b"\x00" if code == 21 else b"")


def ch(c):
    return bytes([c + 1])


def state(c): return b"\x03" + ch(c)
def dtmf(c): return b"\x04" + ch(c)
def caller(c): return b"\x05" + ch(c)
def clear_dtmf(c): return b"\x85" + ch(c)
def volts(c): return b"\x86" + ch(c)
def driver_call(c, which, operands=b""): return b"\x06" + ch(c) + bytes([which]) + operands
def wait(ms): return b"\x07" + struct.pack(">H", ms)


def polls(c):
    return state(c) + dtmf(c) + caller(c) + volts(c)


put("ubox_events", "one_call", ev(100, 1) + ev(101, 1) + ev(100, 11) + ev(100, 21, text=b"13912345678")
    + ev(100, 11) + polls(0) + ev(100, 12) + b"".join(ev(100, 22, d) for d in b"1234#") + polls(0)
    + clear_dtmf(0) + dtmf(0) + ev(100, 30) + polls(0) + polls(1))
put("ubox_events", "eleven_boxes", b"".join(ev(h, 1) for h in range(100, 111))
    + b"".join(ev(h, 11) for h in range(100, 111)) + b"".join(state(c) for c in range(-1, 9)))
put("ubox_events", "forty_digits", ev(103, 1) + ev(103, 12) + b"".join(ev(103, 22, 0x30 + i % 10) for i in range(40))
    + ev(103, 22, 0) + dtmf(0))
put("ubox_events", "digit_zero", ev(103, 1) + ev(103, 22, 0x31) + ev(103, 22, 0) + ev(103, 22, 0x32) + dtmf(0))
put("ubox_events", "long_caller", ev(104, 1) + ev(104, 21, text=b"8613912345678" * 4) + caller(0)
    + ev(104, 21, text=b"10086") + caller(0) + ev(104, 15) + caller(0))
put("ubox_events", "voltage_unpolled", ev(105, 1) + volts(0) + ev(105, 16, 48) + volts(0) + wait(11000)
    + ev(105, 16, 50) + ev(105, 16, 250) + volts(0) + ev(105, 16, 47) + volts(0))
put("ubox_events", "reset_requests", ev(106, 1) + ev(106, 12) + ev(106, 10) + state(0) + ev(106, 13) + state(0)
    + ev(106, 10) + state(0) + ev(106, 11) + ev(106, 10) + ev(106, 2) + ev(106, 10) + state(0)
    + ev(106, 3, 4) + ev(106, 24) + state(0))
put("ubox_events", "driver_calls", ev(107, 1) + ev(108, 1) + b"".join(
    driver_call(c, w, b"5551234\x00" if w == 0 else (b"\x09" if w in (1, 3) else (b"\x00\x00\x00\x05" if w == 5 else b"")))
    for c in range(-1, 9) for w in range(6)))
put("ubox_events", "odd_handles", ev((-1,), 1) + ev((0,), 11) + ev((-2147483648,), 21, text=b"x") + ev(100, 1)
    + polls(0) + polls(1) + polls(2) + driver_call(0, 0, b"1\x00") + driver_call(1, 0, b"1\x00"))

# Responsive mode: a flag byte, (send: text, number, service centre), a seed
# for the cutting into reads and one for where notices go, then the modem's
# answers, one per command, separated by 0xFF.
def answers(*parts):
    return b"\xff".join(parts)


SEEDS = b"CUTSNOTE"
RECV_PDU = b"AT+CMGL=0\r" + pdu_entry(b"2", UCS2_PDU) + pdu_entry(b"5", SEPTET_PDU) + OK
DEL_OK = b"\r\nOK\r\n"
put("recv_responsive", "pdu_two", b"\x00" + SEEDS + answers(RECV_PDU, b"AT+CMGD=2,0\r" + DEL_OK, b"AT+CMGD=5,0\r" + DEL_OK))
put("recv_responsive", "text_two", b"\x01" + b"SEEDSPLC" + answers(
    b'AT+CMGL="REC UNREAD"\r' + text_entry(b"3", b"+8613912345678", b"Hello")
    + text_entry(b"7", b"10086", b"line one\r\nline two", b"08/05/20,10:15:30-08") + OK,
    b"AT+CMGD=3,0\r" + DEL_OK, b"AT+CMGD=7,0\r\r\n+CMS ERROR: 321\r\n"))
put("recv_responsive", "nothing_unread", b"\x00" + SEEDS + b"AT+CMGL=0\r\r\nOK\r\n")
put("recv_responsive", "refused", b"\x00" + SEEDS + b"AT+CMGL=0\r\r\n+CMS ERROR: 302\r\n")
put("recv_responsive", "sim_busy", b"\x00" + b"\x00\x00\x00\x07\x00\x00\x00\x03" + answers(
    b"AT+CMGL=0\r\r\n+CME ERROR: 14\r\n", b"AT+CMGL=0\r\r\n+CMS ERROR: 314\r\n", RECV_PDU,
    b"AT+CMGD=2,0\r" + DEL_OK, b"AT+CMGD=5,0\r" + DEL_OK))
put("recv_responsive", "with_notices", b"\x00" + SEEDS + answers(
    b'\r\n+CMTI: "SM",9\r\n' + RECV_PDU[:40] + b'\r\n\r\nRING\r\n' + RECV_PDU[40:],
    b"AT+CMGD=2,0\r\r\n+CDS: 6\r\n0006010203\r\n" + DEL_OK, b"AT+CMGD=5,0\r" + DEL_OK + b"\r\nOK\r\n\r\n+CDSI: \"SR\",4\r\n"))
put("recv_responsive", "no_final", b"\x01" + SEEDS + b'AT+CMGL="REC UNREAD"\r'
    + text_entry(b"1", b"10086", b"unfinished") + b"\r\n")
put("recv_responsive", "fifty_three", b"\x00" + SEEDS + answers(
    b"".join(pdu_entry(str(i).encode(), BYTES_PDU) for i in range(1, 54)) + OK,
    *[b"AT+CMGD=%d,0\r" % i + DEL_OK for i in range(1, 52)]))

PROMPT = b"\r\n> "
SUBMIT_OK = b"\r\n+CMGS: 12\r\n\r\nOK\r\n"
put("send_responsive", "text_pdu_flag", b"\x01Hello there\x0013912345678\x008613800100500\x00" + SEEDS + answers(
    b"AT+CMGF=1\r\r\nOK\r\n", b"AT+CMGS=+8613912345678\r" + PROMPT, b"Hello there\x1a" + SUBMIT_OK,
    b"AT+CMGF=0\r\r\nOK\r\n"))
put("send_responsive", "text", b"\x00Hi\x0010086\x00\x00" + b"SEEDSPLC" + answers(
    b"AT+CMGS=10086\r" + PROMPT, b"Hi\x1a" + SUBMIT_OK))
put("send_responsive", "wide", b"\x01" + gbk("你好，世界") + b"\x0013912345678\x008613800100500\x00" + SEEDS + answers(
    PROMPT, b"\r\n+CMGS: 200\r\n\r\n+CMTI: \"SM\",3\r\n\r\nOK\r\n", b"\r\nOK\r\n"))
put("send_responsive", "network_refused", b"\x00" + gbk("短信") + b"\x0013912345678\x00+8613800100500\x00" + SEEDS
    + answers(PROMPT, b"\r\n+CMS ERROR: 500\r\n"))
put("send_responsive", "prompt_refused", b"\x00Hello\x0010086\x00\x00" + SEEDS + answers(b"\r\nERROR\r\n"))
put("send_responsive", "no_prompt", b"\x01Hello\x0010086\x00\x00" + SEEDS + answers(b"\r\nOK\r\n", b"AT+CMGS=10086\r"))
put("send_responsive", "long_text", b"\x00" + b"abcdefghij" * 20 + b"\x00+8613912345678\x00\x00" + SEEDS
    + answers(PROMPT, b"\r\n+CMGS: 1,\"08/05/20,10:15:30+32\"\r\n\r\nOK\r\n"))
put("send_responsive", "bad_number", b"\x00hi\x00139-1234\x008613800100500\x00" + SEEDS + answers(PROMPT, SUBMIT_OK))

# Reply lines for the splitter and classifier: a byte seeding the cutting, then the bytes
put("at_lines", "finals", b"\x01" + b"\r\nOK\r\n\r\nERROR\r\n+CMS ERROR: 500\r\n+CME ERROR: 14\r\n"
    b"+CME ERROR: SIM busy\r\n+CME ERROR:  SIM PIN required\r\n+CMS ERROR: 1234567\r\n+CME ERROR: x\r\n")
put("at_lines", "notices", b"\x02" + b'\r\n+CMTI: "SM",3\r\n+CDSI: "SR",12\r\n+CMTI: "TOOLONGX",1\r\n'
    b'+CMTI: "",0\r\n+CDS: 26\r\n0891683108100005F0\r\n+CMT: ,24\r\n07\r\nRING\r\n+CRING: VOICE\r\n'
    b"^SYSSTART\r\nRDY\r\n^BOOT:1,2\r\n+PBREADY\r\nNO CARRIER\r\n^RSSI:17\r\n")
put("at_lines", "noise", b"\x03" + b"\x00O\x00K\r\n\r\r\n\n> " + b"x" * 1030 + b"\n" + b"y" * 2100 + b"\r\nOK")
put("at_lines", "listing", b"\x04" + b"AT+CMGL=0\r" + pdu_entry(b"1", UCS2_PDU) + OK + b'+CMTI: "ME", 000123\r\n')

# Long texts: a flag byte (1: status report, 2: service centre, 4: +number),
# the reference, the room of a tight buffer (x2), then the UTF-8 text
def long_text_seeds():
    grin = "\U0001F600"
    for name, flags, text in (
        ("ascii", 0, "Hello"),
        ("full_single", 1, "a" * 160),
        ("one_over", 2, "a" * 161),
        ("extensions", 7, "x" * 151 + "{}[]~|^\\\f\u20ac" * 20),
        ("chinese_emoji", 3, "\u4e2d" * 66 + grin + "\u6587" * 70 + grin),
        ("sixteen_parts", 0, "z" * 16 * 153),
        ("seventeen_parts", 0, "z" * (16 * 153 + 1)),
        ("mixed", 4, "abc \u4e2d\u20ac [x] " * 30),
    ):
        put("long_text", name, bytes([flags, 0x5A, 0xC8]) + text.encode("utf-8"))
    put("long_text", "bad_utf8", b"\x00\x01\x10" + b"abc\xe4\xbd" + b"\xed\xa0\x80")
    put("long_text", "tight_room", b"\x00\x07\x20" + b"a" * 200)


long_text_seeds()


# Received parts of long messages: a flag byte (1: the PDU text as it is,
# 0: bytes written as hex), where the units are cut in two, then the PDU
def deliver_pdu(udh=b"", septets=None, units=None, octets=None, dcs=0, oa=b"0D91683119325476F8"):
    """SMS-DELIVER hex with a service centre, for the concat_decode seeds."""
    head = b"0891683108100005F0" + (b"44" if udh else b"04") + oa + b"00" + b"%02X" % dcs + b"42105021433500"
    hdr = bytes([len(udh)]) + udh if udh else b""
    if septets is not None:
        skip = (len(hdr) * 8 + 6) // 7
        bits = [0] * (skip * 7)
        for s in septets:
            bits += [(s >> b) & 1 for b in range(7)]
        data = bytearray((len(bits) + 7) // 8)
        for i, b in enumerate(bits):
            data[i // 8] |= b << (i % 8)
        ud = hdr + bytes(data[len(hdr):])
        udl = skip + len(septets)
    else:
        body = b"".join(u.to_bytes(2, "big") for u in units) if units is not None else octets
        ud = hdr + body
        udl = len(ud)
    return head + b"%02X" % udl + ud.hex().upper().encode()


def concat_decode_seeds():
    c8 = b"\x00\x03\x07\x02\x01"
    c16 = b"\x08\x04\x12\x34\x03\x02"
    for name, cut, pdu in (
        ("septets", 3, deliver_pdu(septets=list(b"Hello"))),
        ("extension", 2, deliver_pdu(septets=[0x61, 0x1B, 0x65, 0x1B, 0x3C, 0x62, 0x1B])),
        ("concat8_fill", 4, deliver_pdu(udh=c8, septets=list(b"part one"))),
        ("concat16", 5, deliver_pdu(udh=c16, septets=list(b"part two"))),
        ("other_elements", 1, deliver_pdu(udh=b"\x24\x01\x01" + c8 + b"\x70\x00", septets=list(b"abc"))),
        ("ucs2_surrogates", 1, deliver_pdu(udh=c8, units=[0xD83D, 0xDE00, 0x4F60, 0xDC00], dcs=8)),
        ("octets", 2, deliver_pdu(octets=b"\x00\xff\x1b", dcs=4)),
        ("alphanumeric", 0, deliver_pdu(septets=list(b"ok"), oa=b"0AD0C2B0BC0C")),
        ("report", 0, b"0006D60B911326880736F4111011719551401110117195714000"),
        ("cut", 0, deliver_pdu(udh=c8, septets=list(b"part one"))[:-6]),
    ):
        put("concat_decode", name, bytes([1, cut]) + pdu)
    put("concat_decode", "as_bytes", b"\x00\x02" + bytes.fromhex(deliver_pdu(udh=c8, septets=list(b"xy")).decode()))


def concat_reassemble_seeds():
    def fields(a, b):
        count = 2 + b % 3
        kind = "part"
        seq = 1 + (b >> 2) % count
        if a & 0xC0 == 0xC0:
            kind = "bad"
        elif a & 0xC0 == 0x80 and b & 0x40:
            kind = "single"
        return (a % 3, (a >> 2) % 3, bool(a & 0x20), count, seq, (b >> 4) % 2, kind)

    def part(who, ref, ref16, count, seq, variant, kind="part", stamp=None):
        for arg in range(256):
            for hi in range(32):
                op = (hi << 3) | (arg % 4)
                a = (op >> 3) | (arg & 0xE0)
                if fields(a, arg) == (who, ref, ref16, count, seq, variant, kind) and \
                        (stamp is None or arg % 6 == stamp):
                    return bytes([op, arg])
        raise ValueError("no such part")

    def call(room, refuse=False, broken=None):
        op = 6 | (0x40 if refuse else 0) | (0x80 if broken is not None else 0)
        arg = (room - 1) if broken is None else (room - 1) | (broken << 2)
        return bytes([op, arg if not refuse else arg | 0xF0])

    def later(units):
        return bytes([5, units])

    put("concat_reassemble", "in_order", b"\x07" + part(0, 0, False, 2, 1, 0) + part(0, 0, False, 2, 2, 0) + call(4))
    put("concat_reassemble", "reverse_gap_time_out", b"\x00" + part(1, 1, False, 3, 3, 0) + part(1, 1, False, 3, 1, 0)
        + call(2) + later(3) + call(2) + later(200) + call(1))
    put("concat_reassemble", "collision_duplicate", b"\x03" + part(0, 2, False, 2, 1, 0, stamp=0)
        + part(0, 2, False, 2, 1, 0, stamp=3) + part(0, 2, False, 2, 1, 1) + part(0, 2, False, 2, 2, 1) + call(1)
        + call(4))
    put("concat_reassemble", "interleaved_16bit", b"\x05" + part(0, 1, True, 2, 1, 0) + part(2, 1, True, 2, 2, 1)
        + part(1, 1, False, 2, 2, 0) + part(2, 1, True, 2, 1, 1) + part(0, 1, True, 2, 2, 0) + part(1, 1, False, 2, 1, 0)
        + call(2) + call(2))
    put("concat_reassemble", "refused_broken_outside", b"\x01" + part(0, 0, False, 2, 1, 0) + b"\x04\x01\x04\x02"
        + part(0, 0, False, 2, 2, 0) + call(4, refuse=True) + call(2, broken=1) + b"\x07\x00"
        + part(1, 0, False, 4, 4, 1) + part(1, 0, False, 4, 1, 1, kind="bad") + call(3))
    put("concat_reassemble", "full_tables", b"\x07" + b"".join(
        part(w, r, x, 4, 1, 0) for w in range(3) for r in range(3) for x in (False, True)) + call(4) + call(4))


concat_decode_seeds()
concat_reassemble_seeds()
