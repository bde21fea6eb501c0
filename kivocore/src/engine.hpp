// The engine's operations in C++; the exported kivo_* functions forward here.
#pragma once

#include <cstdint>

#include "phonic_ubox.h"

namespace kivo {

// The driver's event callback (registered by start), in the driver's
// calling convention.
void PHONIC_UBOX_CALL onDriverEvent(int32_t uh, int32_t event, intptr_t arg1, intptr_t arg2, intptr_t arg3);

int32_t start(int32_t sleep, const char *list1, const char *list2, const char *list3);
int32_t close();
int32_t getLastErr(char *buffer);
// Splits the three lists into chConfig; -1 when the first list has no token.
int32_t parseConfigLists(const char *list1, const char *list2, const char *list3);
// Third-list value or recording mode to the driver's recording value.
int32_t recModeOf(int32_t value);

int32_t boxCnt();
int32_t getChType(int32_t ch);
int32_t maxChCnt();
int32_t getUsableCh();
int32_t getChCnt();
int32_t getChState(int32_t ch);
int32_t getChState2(int32_t ch);
int32_t getRingCnt(int32_t ch);
int32_t getDtmfLen(int32_t ch);
int32_t getDtmfStr(int32_t ch, char *buffer);
int32_t clearDtmfStr(int32_t ch);
int32_t getCallerId(int32_t ch, char *buffer);
int32_t readText(int32_t kind, int32_t ch, uint32_t *version, char *buffer, int32_t capacity);
int32_t getSN(int32_t ch, char *buffer);
int32_t getVol(int32_t ch);
int32_t dial(int32_t ch, const char *digits);
int32_t startRec(int32_t ch, const char *path, int32_t mode);
int32_t stopRec(int32_t ch);
int32_t closeAgc(int32_t ch, int32_t flag);
int32_t getHookoffVol(int32_t ch);
int32_t setHookoffVol(int32_t ch, int32_t volume);

}  // namespace kivo
