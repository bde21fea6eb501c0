package com.qmx.v.events;

/**
 * Receives the events of the phone lines from a {@link LineMonitor}, one
 * method per kind, on the monitor's thread, in the order they happened.
 * Every method does nothing unless overridden.
 */
public interface LineListener {
    /** First ring; the caller number if it came before the ring. */
    default void callOffered(LineEvent e) {
    }

    /** The caller number arrived after the first ring. */
    default void callerId(LineEvent e) {
    }

    /** Off-hook while ringing. */
    default void callAnswered(LineEvent e) {
    }

    /** Ringing ended without an answer: caller number and rings as they were. */
    default void callMissed(LineEvent e) {
    }

    /** An answered or dialled call ended, with its duration. */
    default void callEnded(LineEvent e) {
    }

    /** Digits dialled out on the line. */
    default void callDialled(LineEvent e) {
    }

    /** A DTMF key pressed; the digit is {@code (char) e.value()}. */
    default void digit(LineEvent e) {
    }

    default void boxPlugged(LineEvent e) {
    }

    default void boxUnplugged(LineEvent e) {
    }

    /** Device error (value 0) or audio-device problem (value 1 to 4). */
    default void boxError(LineEvent e) {
    }

    /** The monitor fell behind: {@code e.value()} records were lost. */
    default void eventsLost(LineEvent e) {
    }

    /** Every driver event as it came, before the records derived from it. */
    default void driverEvent(LineEvent e) {
    }
}
