/* Machine-dependent JNI types for Windows builds made with mingw-w64.
 *
 * The JDK on this build host ships only the Linux variant, so cross builds
 * pair its generic jni.h with this file. Windows is LLP64: long stays 32 bits
 * on x86-64 too, and natives use the stdcall convention (which only changes
 * anything on i686). */
#ifndef KIVO_WIN_JNI_MD_H
#define KIVO_WIN_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
