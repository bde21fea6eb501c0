// The exported C surface of KivoCore: one line per function.
#include "kivocore.h"

#include "engine.hpp"
#include "event_stream.hpp"

extern "C" {

// Blocks while boxes announce themselves: a positive sleep waits that many seconds, 0 not at all,
// and a negative one checks channel 0 every 500 ms, 20 times at most, with one more second once it
// is idle. The lists are comma-separated; a list1 without an entry gives -1 before the driver is
// opened.
int32_t kivo_start(int32_t sleep, const char *list1, const char *list2, const char *list3) {
    return kivo::start(sleep, list1, list2, list3);
}
// Answers 0 whatever the driver's close returned, and leaves the channel table to be reset by the
// next kivo_start.
int32_t kivo_close(void) { return kivo::close(); }
int32_t kivo_getLastErr(char *buffer) { return kivo::getLastErr(buffer); }

int32_t kivo_boxCnt(void) { return kivo::boxCnt(); }
int32_t kivo_getChType(int32_t ch) { return kivo::getChType(ch); }
int32_t kivo_maxChCnt(void) { return kivo::maxChCnt(); }
int32_t kivo_getUsableCh(void) { return kivo::getUsableCh(); }
int32_t kivo_getChCnt(void) { return kivo::getChCnt(); }

int32_t kivo_getChState(int32_t ch) { return kivo::getChState(ch); }
int32_t kivo_getChState2(int32_t ch) { return kivo::getChState2(ch); }
int32_t kivo_getRingCnt(int32_t ch) { return kivo::getRingCnt(ch); }
int32_t kivo_getDtmfLen(int32_t ch) { return kivo::getDtmfLen(ch); }
// No capacity is passed, so the buffer's size is the caller's duty; kivo_readText checks it and
// ends the text with a zero.
int32_t kivo_getDtmfStr(int32_t ch, char *buffer) { return kivo::getDtmfStr(ch, buffer); }
int32_t kivo_clearDtmfStr(int32_t ch) { return kivo::clearDtmfStr(ch); }
int32_t kivo_getCallerId(int32_t ch, char *buffer) { return kivo::getCallerId(ch, buffer); }
// The caller keeps version between calls and passes it back in, so an unchanged text costs no
// copy.
int32_t kivo_readText(int32_t kind, int32_t ch, uint32_t *version, char *buffer, int32_t capacity) {
    return kivo::readText(kind, ch, version, buffer, capacity);
}
int32_t kivo_getSN(int32_t ch, char *buffer) { return kivo::getSN(ch, buffer); }
int32_t kivo_getVol(int32_t ch) { return kivo::getVol(ch); }

int32_t kivo_dial(int32_t ch, const char *digits) { return kivo::dial(ch, digits); }
int32_t kivo_startRec(int32_t ch, const char *path, int32_t mode) { return kivo::startRec(ch, path, mode); }
int32_t kivo_stopRec(int32_t ch) { return kivo::stopRec(ch); }
int32_t kivo_closeAgc(int32_t ch, int32_t flag) { return kivo::closeAgc(ch, flag); }
int32_t kivo_getHookoffVol(int32_t ch) { return kivo::getHookoffVol(ch); }
int32_t kivo_setHookoffVol(int32_t ch, int32_t volume) { return kivo::setHookoffVol(ch, volume); }

uint32_t kivo_eventHead(void) { return kivo::stream::head(); }
int32_t kivo_readEvents(uint32_t *pos, kivo_event *out, int32_t max) { return kivo::stream::read(pos, out, max); }
int32_t kivo_waitEvents(uint32_t *pos, kivo_event *out, int32_t max, int32_t timeoutMs) {
    return kivo::stream::wait(pos, out, max, timeoutMs);
}

}  // extern "C"
