// kivo-demo: the engine on the simulated phone-box driver with a scripted
// call, polled the way the Java application polls it.
//
//   kivo-demo [SCRIPT] [--out DIR] [--trace FILE] [--seconds N]
//
// SCRIPT defaults to $UBOX_SIM_SCRIPT, else the two-line call of the source
// tree. The demo's own view goes to standard error in UTF-8; the engine's
// trace lines (GBK) stay on standard output, or go to FILE with --trace.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "demo_platform.hpp"
#include "kivocore.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Zero point for the times say() prints; a steady clock keeps them from jumping when the system
// time is set.
const Clock::time_point g_t0 = Clock::now();

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...) {
    const double t = std::chrono::duration<double>(Clock::now() - g_t0).count();
    std::fprintf(stderr, "[%6.2fs] ", t);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

const char *stateName(int32_t s) {
    switch (s) {
    case 0: return "idle";
    case 1: return "off-hook";
    case 2: return "ringing";
    case 8: return "line down";
    case 401: return "no device";
    case 402: return "device error";
    default: return "?";
    }
}

// What the last poll saw on one line, so that only changes are printed. The state starts at -1,
// which no poll reports, so the first pass prints every line's state.
struct Line {
    int32_t state = -1;
    int32_t rings = 0;
    std::string callerId;
    std::string dtmf;
    bool recording = false;
    bool hadCall = false;
    std::string wav;
};

// The engine writes 24 bytes and no terminator; the 25th zero byte ends the string.
std::string callerIdOf(int32_t ch) {
    char buf[25] = {};
    kivo_getCallerId(ch, buf);
    return buf;
}

std::string dtmfOf(int32_t ch) {
    char buf[33] = {};
    kivo_getDtmfStr(ch, buf);
    return buf;
}

int usage() {
    std::fprintf(stderr, "usage: kivo-demo [SCRIPT] [--out DIR] [--trace FILE] [--seconds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string script, outDir, trace;
    int seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--out" || a == "--trace" || a == "--seconds") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--out") outDir = v;
            else if (a == "--trace") trace = v;
            else seconds = std::atoi(v.c_str());
        } else if (!a.empty() && a[0] == '-') {
            // An option given last without its value also ends up here, as "--out" alone does.
            return usage();
        } else {
            script = a;
        }
    }
    // A script argument wins over the variable, and the variable over the built-in path. This must
    // be settled before kivo_start, since the driver reads the variable when it opens.
    if (script.empty() && std::getenv("UBOX_SIM_SCRIPT") == nullptr) script = demo::nativePath(KIVO_DEMO_SCRIPT);
    if (!script.empty()) demo::setEnv("UBOX_SIM_SCRIPT", script);
    const char *used = std::getenv("UBOX_SIM_SCRIPT");
    std::error_code ec;
    fs::path out = outDir.empty() ? fs::temp_directory_path(ec) / "kivo-demo" : fs::path(outDir);
    fs::create_directories(out, ec);

    // Done before the engine starts, so its first trace lines reach the file too; binary mode
    // keeps the GBK bytes and line ends as written.
    if (!trace.empty() && std::freopen(trace.c_str(), "wb", stdout) == nullptr) {
        std::fprintf(stderr, "kivo-demo: cannot write %s\n", trace.c_str());
        return 1;
    }
    // Trace lines appear as they are printed, between the demo's own.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    say("script: %s", used ? used : "(none)");
    say("recordings go to %s", out.string().c_str());
    say("starting the engine (waits until line 0 is idle, at most 10 s)...");
    const int32_t r = kivo_start(-1, "line0,line1", "5,5", "7,7");
    char err[257] = {};
    // Read on success as well: a text left there is then shown as a note.
    kivo_getLastErr(err);
    if (r != 0) {
        say("kivo_start failed: %s", demo::gbkToUtf8(err).c_str());
        kivo_close();
        return 1;
    }
    const int32_t count = kivo_getChCnt();
    say("engine started: %d line(s)%s%s", count, err[0] ? ", note: " : "", demo::gbkToUtf8(err).c_str());
    for (int32_t ch = 0; ch < count; ++ch) {
        char sn[9] = {};
        kivo_getSN(ch, sn);
        say("line %d: box serial %s, off-hook volume %d", ch, sn, kivo_getHookoffVol(ch));
    }

    Line lines[8];
    int32_t lastVol = 0;
    bool dialled = false;
    auto quietSince = Clock::time_point{};
    // Counted from here, so the wait inside kivo_start does not use up the running time.
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        // With no lines there is nothing to finish, and the loop runs until the deadline.
        bool allDone = count > 0;
        for (int32_t ch = 0; ch < count && ch < 8; ++ch) {
            Line &l = lines[ch];
            const int32_t s = kivo_getChState2(ch);
            if (s != l.state) {
                say("line %d: %s", ch, stateName(s));
                // Leaving off-hook ends the recording. The size is read only after the stop; if
                // that fails, file_size gives -1 and ec takes the error instead of an exception.
                if (l.recording && s != 1) {
                    kivo_stopRec(ch);
                    l.recording = false;
                    say("line %d: recording stopped, %s (%lld bytes)", ch, l.wav.c_str(),
                        static_cast<long long>(fs::file_size(l.wav, ec)));
                }
                if (s == 1 && !l.recording) {
                    l.wav = (out / ("line" + std::to_string(ch) + ".wav")).string();
                    // Mode 7 picks recording value 100. After a failed start the flag stays false,
                    // and the next try comes when the line goes off-hook again.
                    const int32_t rr = kivo_startRec(ch, l.wav.c_str(), 7);
                    l.recording = rr == 0;
                    say("line %d: recording to %s (result %d)", ch, l.wav.c_str(), rr);
                }
                if (s == 1 || s == 2) l.hadCall = true;
                l.state = s;
            }
            const int32_t rings = kivo_getRingCnt(ch);
            // A count falling back to 0 is stored but not printed, so ring 1 of the next call
            // shows as a change again.
            if (rings != l.rings && rings > 0) say("line %d: ring %d", ch, rings);
            l.rings = rings;
            const std::string id = callerIdOf(ch);
            if (id != l.callerId && !id.empty()) say("line %d: caller %s", ch, id.c_str());
            l.callerId = id;
            const std::string digits = dtmfOf(ch);
            if (digits != l.dtmf && !digits.empty()) say("line %d: digits %s", ch, digits.c_str());
            l.dtmf = digits;
            // A line is finished once it has had a call and is idle or gone. One that never rings
            // or goes off-hook keeps the demo running until the deadline.
            if (!(l.hadCall && (s == 0 || s == 401))) allDone = false;
        }
        if (count > 0) {
            // Asked on every pass, because polling is what keeps the driver's voltage reports on.
            const int32_t v = kivo_getVol(0);
            if (v != lastVol) say("line 0: line voltage %d", v);
            lastVol = v;
        }
        if (!dialled && count > 0 && lines[0].hadCall && lines[0].state == 0) {
            say("line 0: dialling 10086 (result %d)", kivo_dial(0, "10086"));
            dialled = true;
        }
        if (allDone) {
            if (quietSince == Clock::time_point{}) quietSince = Clock::now();
            if (Clock::now() - quietSince > std::chrono::milliseconds(800)) break;
        } else {
            quietSince = {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kivo_close();
    say("engine closed");
    return 0;
}
