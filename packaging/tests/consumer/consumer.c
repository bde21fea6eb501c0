/* An application of the installed libraries: a call on line 0 of the
 * simulated phone boxes through KivoCore, driven step by step with ubox-ctl,
 * and, given a modem port, a message through Telvane.
 *
 *   kivo-consumer UBOX_CTL WORK_DIR [MODEM_PORT]
 *
 * UBOX_CTL is the control tool's command (no spaces, no quotes; the driver's
 * control channel comes from UBOX_SIM_CONTROL as for the tool). Prints one
 * line per step; exit status 0 when every step went as expected. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kivocore.h>
#include <phonic_ubox.h>
#include <telvane.h>

#ifdef _WIN32
#include <windows.h>
static void pause_ms(int ms) { Sleep((DWORD)ms); }
#else
#include <time.h>
static void pause_ms(int ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}
#endif

static const char *ctl;
static int failures;

static void step(int ok, const char *what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    fflush(stdout);
    if (!ok) ++failures;
}

static int control(const char *command) {
    char line[512];
    snprintf(line, sizeof line, "%s \"%s\"", ctl, command);
    return system(line);
}

/* Polls cond up to 10 s: the driver thread updates the table asynchronously. */
typedef int (*condition)(void);
static int eventually(condition cond) {
    for (int i = 0; i < 500; ++i) {
        if (cond()) return 1;
        pause_ms(20);
    }
    return 0;
}

static int ringing(void) { return kivo_getChState2(0) == 2 && kivo_getRingCnt(0) >= 1; }
static int off_hook(void) { return kivo_getChState2(0) == 1; }
static int idle(void) { return kivo_getChState2(0) == 0; }
static int caller_known(void) {
    char buf[25] = {0};
    kivo_getCallerId(0, buf);
    return strcmp(buf, "13800138000") == 0;
}
static int digits_known(void) {
    char buf[33] = {0};
    return kivo_getDtmfLen(0) == 3 && kivo_getDtmfStr(0, buf) >= 0 && memcmp(buf, "12#", 3) == 0;
}

static long file_size(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

static void phone_call(const char *work) {
    int32_t r = kivo_start(-1, "line0,line1", "5,5", "7,7");
    printf("kivo_start: result %d, %d line(s)\n", (int)r, (int)kivo_getChCnt());
    step(r == 0 && kivo_getChCnt() >= 1, "engine started on the simulated driver");
    if (r != 0) return;

    step(control("ring 101") == 0 && eventually(ringing), "line 0 rings");
    step(control("cid 101 13800138000") == 0 && eventually(caller_known), "caller number 13800138000");
    step(control("offhook 101") == 0 && eventually(off_hook), "line 0 answered");
    char wav[1024];
    snprintf(wav, sizeof wav, "%s/call.wav", work);
    step(kivo_startRec(0, wav, 7) == 0, "recording started");
    step(control("dtmf 101 12#") == 0 && eventually(digits_known), "digits 12# received");
    step(control("onhook 101") == 0 && eventually(idle), "line 0 hung up");
    step(kivo_stopRec(0) == 0, "recording stopped");
    long size = file_size(wav);
    printf("recording: %ld bytes\n", size);
    step(size > 44, "recording written (more than a WAV header)");
    step(kivo_dial(0, "10086") == 0, "dialled 10086");
    step(kivo_close() == 0, "engine closed");
}

static void modem_message(const char *port_name) {
    void *port = hOpenComm(port_name);
    step(port != NULL, "modem port opened");
    if (!port) return;
    ModemInfo info;
    char status[TELVANE_STATUS_SIZE] = {0};
    memset(&info, 0, sizeof info);
    step(bAutoInit(port, &info, 0, status) == 1, "modem initialised in PDU format");
    printf("service centre: %s\n", info.smscNumber);
    char number[32] = "13912345678";
    char rest[TELVANE_REST_SIZE] = {0};
    memset(status, 0, sizeof status);
    step(bSendMsg(port, "Hello from an installed Kivo", number, info.smscNumber, rest, 0, status) == 1,
         "message sent");
    step(rest[0] == '\0', "nothing left to send");
    bCloseComm(port);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kivo-consumer UBOX_CTL WORK_DIR [MODEM_PORT]\n");
        return 2;
    }
    ctl = argv[1];
    char version[TELVANE_VERSION_SIZE] = {0};
    step(GetVerInfo(version) == TELVANE_VERSION_SIZE, "Telvane answers GetVerInfo");
    printf("Telvane GetVerInfo: %s\n", version);
    printf("driver event code of a ring: %d\n", (int)PHONIC_UBOX_EV_RING);
    phone_call(argv[2]);
    if (argc > 3) modem_message(argv[3]);
    printf("%s\n", failures == 0 ? "consumer: all steps as expected" : "consumer: some steps failed");
    return failures == 0 ? 0 : 1;
}
