package com.qmx.telvane;

/** The modem's message format, chosen by {@link ModemPort#autoInit}. */
public enum MessageFormat {
    /** PDU format (AT+CMGF=0). Needed for WAP push; texts are decoded by the library. */
    PDU(0, 0),
    /** Text format (AT+CMGF=1). */
    TEXT(1, 1);

    /** Argument of bAutoInit: 0 selects PDU format, any other value text format. */
    final int initMode;
    /** Argument of iRecvMsg: 1 means text format, any other value PDU format. */
    final int receiveMode;

    MessageFormat(int initMode, int receiveMode) {
        this.initMode = initMode;
        this.receiveMode = receiveMode;
    }
}
