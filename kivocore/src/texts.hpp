// Trace and error texts that carry Chinese, as GBK bytes (the ANSI code page
// of the systems the engine serves). Macros so printf's format check sees them.
#pragma once

// "device plugged in": idx, uh
#define KIVO_T_PLUG_IN "\xC9\xE8\xB1\xB8\xB2\xE5\xC8\xEB%d %d\n"
// "device unplugged": idx
#define KIVO_T_UNPLUG "\xC9\xE8\xB1\xB8\xB0\xCE\xB3\xF6%d\n"
// "MIC device of the ubox not found"
#define KIVO_T_MIC_NOT_FOUND "\xCE\xB4\xC4\xDC\xD5\xD2\xB5\xBD ubox \xB5\xC4 MIC \xC9\xE8\xB1\xB8\n"
// "cannot open the MIC device of the ubox"
#define KIVO_T_MIC_OPEN_FAILED "\xCE\xB4\xC4\xDC\xB4\xF2\xBF\xAA ubox \xB5\xC4 MIC \xC9\xE8\xB1\xB8\n"
// "cannot open the playback device of the ubox"
#define KIVO_T_PLAYBACK_OPEN_FAILED \
    "\xCE\xB4\xC4\xDC\xB4\xF2\xBF\xAA ubox \xB5\xC4 \xB7\xC5\xD2\xF4 \xC9\xE8\xB1\xB8\n"
// "device error alarm": idx
#define KIVO_T_ALARM "\xC9\xE8\xB1\xB8\xB4\xED\xCE\xF3 alarm %d\n"
// reset request while unplugged: idx
#define KIVO_T_RESET_UNPLUGGED "rest plugout..%d\n"
// "reset: ringing stopped"
#define KIVO_T_RESET_RINGING "reset\xD5\xF1\xC1\xE5\xCD\xA3\xD6\xB9\n"
// "reset: off-hook -> on-hook"
#define KIVO_T_RESET_OFF_HOOK "reset\xD5\xAA\xBB\xFA->\xB9\xD2\xBB\xFA\n"
// "reset: device plugged in"
#define KIVO_T_RESET_LINE_BROKEN "reset\xC9\xE8\xB1\xB8\xB2\xE5\xC8\xEB\n"
// "ring count": ringCnt
#define KIVO_T_RING "\xD5\xF1\xC1\xE5\xBC\xC6\xCA\xFD%d\n"
// "off-hook"
#define KIVO_T_OFF_HOOK "\xD5\xAA\xBB\xFA\n"
// "line down"
#define KIVO_T_LINE_DOWN "\xB6\xCF\xCF\xDF\n"
// "ring-cancel count": ringCnt
#define KIVO_T_RING_CANCEL "\xD5\xF1\xC1\xE5\xC8\xA1\xCF\xFB\xBC\xC6\xCA\xFD%d\n"
// "stop voltage"
#define KIVO_T_VOLTAGE_STOP "stop \xB5\xE7\xD1\xB9\n"
// "start voltage"
#define KIVO_T_VOLTAGE_START "start \xB5\xE7\xD1\xB9\n"
// "caller number": the text
#define KIVO_T_CALLER_ID "\xD6\xF7\xBD\xD0\xBA\xC5\xC2\xEB %s\n"
// "device error"
#define KIVO_T_DEVICE_ERROR "\xC9\xE8\xB1\xB8\xB4\xED\xCE\xF3\n"
// "on-hook"
#define KIVO_T_ON_HOOK "\xB9\xD2\xBB\xFA\n"

// Start-up verdicts kept in lastErr.
// channel, "state error" state
#define KIVO_E_STATE "%d,\xD7\xB4\xCC\xAC\xB4\xED\xCE\xF3%d"
// channel astate, "device error"
#define KIVO_E_AUDIO " %d %d,\xC9\xE8\xB1\xB8\xB4\xED\xCE\xF3"
// "kivo device unplugged": channel
#define KIVO_E_UNPLUGGED "kivo\xC9\xE8\xB1\xB8\xB0\xCE\xB3\xF6%d"
// "kivo device error": channel
#define KIVO_E_DEVICE "kivo\xC9\xE8\xB1\xB8\xB4\xED\xCE\xF3%d"
// "kivo device fault": channel
#define KIVO_E_FAULT "kivo\xC9\xE8\xB1\xB8\xB9\xCA\xD5\xCF%d"
