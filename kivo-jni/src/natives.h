/* The natives kivo exports, under their JNI short names. The library
 * declares them exported; test programs that call them directly define
 * KIVO_JNI_DECL as empty before including this header. */
#ifndef KIVO_JNI_NATIVES_H
#define KIVO_JNI_NATIVES_H

#include <jni.h>

#ifndef KIVO_JNI_DECL
#define KIVO_JNI_DECL JNIEXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* com.qmx.v.cutil.CUtil, phone boxes */
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcStartCtiC(JNIEnv *, jclass, jint sleep,
                                                                  jbyteArray list1,
                                                                  jbyteArray list2,
                                                                  jbyteArray list3);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcCloseCtiC(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxChC(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxUsableBoardC(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetMaxCfgBoardC(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetUsableChC(JNIEnv *, jclass);
KIVO_JNI_DECL jlong JNICALL Java_com_qmx_v_cutil_CUtil_LcGetPciSerialNoC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetChTypeC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetChStateC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetRingCountC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetRxDtmfLenC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcClearRxDtmfBufC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetDtmfStrC(JNIEnv *, jclass, jint ch,
                                                                    jobject holder);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetCallerIdC(JNIEnv *, jclass, jint ch,
                                                                     jobject holder);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetLastErrMsgC(JNIEnv *, jclass,
                                                                       jobject holder);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcAutoDialC(JNIEnv *, jclass, jint ch,
                                                                  jbyteArray number);
/* The seven words after the mode are part of the Java signature only. */
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcRecToFileC(JNIEnv *, jclass, jint ch,
                                                                   jbyteArray path, jint mode,
                                                                   jint, jint, jint, jint, jint,
                                                                   jint, jint);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcStopRecToFileC(JNIEnv *, jclass, jint ch);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcSetHookoffVolC(JNIEnv *, jclass, jint ch,
                                                                       jint volume);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcCloseAgcC(JNIEnv *, jclass, jint ch,
                                                                  jint flag);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_LcGetLineVoltageC(JNIEnv *, jclass, jint ch);

/* com.qmx.v.cutil.CUtil, diagnostics */
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_initEnv(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_add(JNIEnv *, jclass, jint a, jint b);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_set(JNIEnv *, jclass, jint value);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_get(JNIEnv *, jclass);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_getBytes(JNIEnv *, jclass, jobject holder);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_CUtil_setBytes2(JNIEnv *, jclass,
                                                                jbyteArray array);

/* com.qmx.v.cutil.HolderTexts: the holder texts of CUtil through a direct
 * buffer of the calling thread. readChanged is kivo_readText into the buffer
 * at address: 0 when the text is still at version; kTextFailed when
 * kivo_readText gives -1; otherwise kTextChanged, the text's length in bits
 * 32..47 and its new version in the low 32 bits (see jni_util.hpp). */
KIVO_JNI_DECL jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_address(JNIEnv *, jclass, jobject buffer);
KIVO_JNI_DECL jlong JNICALL Java_com_qmx_v_cutil_HolderTexts_readChanged(JNIEnv *, jclass, jint kind,
                                                                         jint ch, jlong address,
                                                                         jint capacity, jint version);
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_cutil_HolderTexts_intoHolder(JNIEnv *, jclass, jint kind,
                                                                       jint ch, jobject holder);

/* Callbacks and FieldAccess (default package) */
KIVO_JNI_DECL void JNICALL Java_Callbacks_nativeMethod(JNIEnv *, jobject self, jint depth);
KIVO_JNI_DECL void JNICALL Java_FieldAccess_accessFields(JNIEnv *, jobject self);

/* com.qmx.v.events.EventStream: KivoCore's event stream */
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_events_EventStream_head(JNIEnv *, jclass);
/* Up to max records (1..64) from position[0], waiting up to timeoutMs for
 * the first: 8 ints each into fields, 32 bytes each into texts. */
KIVO_JNI_DECL jint JNICALL Java_com_qmx_v_events_EventStream_read(JNIEnv *, jclass, jintArray position,
                                                                  jintArray fields, jbyteArray texts,
                                                                  jint max, jint timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
