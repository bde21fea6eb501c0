package com.qmx.telvane;

/**
 * The progress of one long message between a call and its resume: the
 * library's state structure and the inputs it was made for. Shared by every
 * {@link LongSendResult} of that message, so whichever of them is resumed,
 * a part sent once is never sent again.
 */
final class LongSend {
    final byte[] text;
    final byte[] number;
    final byte[] smsc;
    final int flags;
    final TelvaneLibrary.TelvaneLongSend state = new TelvaneLibrary.TelvaneLongSend();

    LongSend(byte[] text, byte[] number, byte[] smsc, int flags) {
        this.text = text;
        this.number = number;
        this.smsc = smsc;
        this.flags = flags;
    }
}
