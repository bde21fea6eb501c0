package com.qmx.telvane;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/**
 * What bAutoInit reports: an 18-byte block, a 32-bit baud rate then the
 * service-centre number in 14 bytes (13 characters and a NUL).
 */
public final class ModemInfo {
    /** Size of the native block. */
    public static final int SIZE = 18;

    private final int baudRate;
    private final String smscNumber;

    public ModemInfo(int baudRate, String smscNumber) {
        this.baudRate = baudRate;
        this.smscNumber = smscNumber;
    }

    /** Decodes the native block (native byte order). */
    public static ModemInfo decode(byte[] block) {
        if (block.length < SIZE) {
            throw new IllegalArgumentException("ModemInfo needs " + SIZE + " bytes, got " + block.length);
        }
        int baud = ByteBuffer.wrap(block, 0, 4).order(ByteOrder.nativeOrder()).getInt();
        return new ModemInfo(baud, Texts.decode(block, 4, 14));
    }

    /** Always 9600 after a successful initialisation. */
    public int baudRate() {
        return baudRate;
    }

    /**
     * The 13 characters after "+CSCA: \"+" in the modem's reply: the service
     * centre's digits without the plus sign, as {@link ModemPort#sendMessage} wants them.
     */
    public String smscNumber() {
        return smscNumber;
    }

    @Override
    public String toString() {
        return "ModemInfo[baudRate=" + baudRate + ", smscNumber=" + smscNumber + "]";
    }
}
