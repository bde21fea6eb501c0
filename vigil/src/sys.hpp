#pragma once

// Puts standard output and standard error into binary mode, so the bytes
// written are the bytes that arrive.
void UseBinaryStdStreams();
