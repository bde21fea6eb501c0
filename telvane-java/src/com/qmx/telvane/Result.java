package com.qmx.telvane;

import java.util.Objects;

/**
 * The outcome of the last call on a responsive port (bGetResult): how it
 * ended, the modem's error number, the message reference of the last part
 * sent and the command it ended on. Immutable.
 */
public final class Result {
    private final ResultCode code;
    private final int codeValue;
    private final int error;
    private final int messageRef;
    private final String command;

    Result(int codeValue, int error, int messageRef, String command) {
        this.code = ResultCode.of(codeValue);
        this.codeValue = codeValue;
        this.error = error;
        this.messageRef = messageRef;
        this.command = command;
    }

    static Result of(TelvaneLibrary.TelvaneResult r) {
        return new Result(r.code, r.error, r.messageRef, Texts.decode(r.command));
    }

    /** How the call ended; null only for a number this binding does not know ({@link #codeValue()}). */
    public ResultCode code() {
        return code;
    }

    /** The library's number for {@link #code()}. */
    public int codeValue() {
        return codeValue;
    }

    /** True when the call did what it was asked. */
    public boolean done() {
        return code == ResultCode.DONE;
    }

    /** The number of a +CMS ERROR or +CME ERROR answer; -1 when there was none. */
    public int error() {
        return error;
    }

    /** The +CMGS: reference of the last message part sent by the call; -1 when none was sent. */
    public int messageRef() {
        return messageRef;
    }

    /** The command the call ended on, without its CR (at most 23 characters); empty when none was written. */
    public String command() {
        return command;
    }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof Result)) {
            return false;
        }
        Result r = (Result) o;
        return codeValue == r.codeValue && error == r.error && messageRef == r.messageRef
                && command.equals(r.command);
    }

    @Override
    public int hashCode() {
        return Objects.hash(codeValue, error, messageRef, command);
    }

    @Override
    public String toString() {
        return "Result[code=" + (code != null ? code.name() : Integer.toString(codeValue)) + ", error=" + error
                + ", messageRef=" + messageRef + ", command=" + command + "]";
    }
}
