package com.qmx.telvane;

import com.sun.jna.Function;
import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Pointer;

/**
 * The exports of the Telvane library as JNA sees them. Every text is a
 * NUL-terminated byte string in GBK; byte arrays are copied to native memory
 * for the call and back afterwards, so the library never keeps a pointer.
 */
interface TelvaneLibrary extends Library {
    String NAME = "Telvane";

    TelvaneLibrary INSTANCE = Native.load(NAME, TelvaneLibrary.class);

    Pointer hOpenComm(byte[] portName);

    int bCloseComm(Pointer port);

    int GetVerInfo(byte[] buffer);

    int bAutoInit(Pointer port, byte[] modemInfo, int textMode, byte[] status);

    int bClrSIM(Pointer port, int unused);

    int bSendMsg(Pointer port, byte[] text, byte[] number, byte[] smsc, byte[] rest, int unused,
            byte[] status);

    int iRecvMsg(Pointer port, byte[] result, int textMode, int unused);

    int bSendWapPush(Pointer port, byte[] number, byte[] title, byte[] url, byte[] status);

    /**
     * The raw write and read are exported under their C++ (Itanium ABI) names;
     * the plain name is tried as well for a build that exports it.
     */
    static Function rawFunction(String mangled, String plain) {
        NativeLibrary lib = NativeLibrary.getInstance(NAME);
        try {
            return lib.getFunction(mangled);
        } catch (UnsatisfiedLinkError e) {
            return lib.getFunction(plain);
        }
    }
}
