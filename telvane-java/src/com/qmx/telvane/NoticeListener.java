package com.qmx.telvane;

/**
 * Called on the listening thread of {@link ModemPort#startNoticeListener} for
 * each notice, in the order the modem sent them. Every method does nothing
 * unless overridden. A method may use the port (e.g. {@link ModemPort#receive})
 * and may close the listening handle; it should not take long, as the next
 * notice waits for it. An exception it throws goes to the thread's
 * uncaught-exception handler and the listening goes on.
 */
public interface NoticeListener {
    /**
     * Every notice; by default handed on by its kind to {@link #onNewMessage},
     * {@link #onStatusReport} or {@link #onDelivered}.
     */
    default void onNotice(Notice notice) {
        NoticeKind kind = notice.kind();
        if (kind == null) {
            return;
        }
        switch (kind) {
            case MESSAGE:
                onNewMessage(notice.storage(), notice.index());
                break;
            case REPORT:
            case REPORT_PDU:
                onStatusReport(notice);
                break;
            case DELIVERED:
                onDelivered(notice);
                break;
            default:
                break;
        }
    }

    /** +CMTI: a new message was stored at index of storage ("SM"). */
    default void onNewMessage(String storage, int index) {
    }

    /** +CDSI (stored at storage / index) or +CDS (the report's PDU in {@link Notice#pdu()}). */
    default void onStatusReport(Notice notice) {
    }

    /** +CMT: a message handed over without storing, its PDU in {@link Notice#pdu()}. */
    default void onDelivered(Notice notice) {
    }

    /** The line closed (modem unplugged, port gone); the listening ends after this call. */
    default void onLineLost() {
    }
}
