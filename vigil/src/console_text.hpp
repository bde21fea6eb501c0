// How the console program's text meets the system: the byte mode of its
// standard streams and the ANSI code page its arguments are written in.
#pragma once

// Puts standard output and standard error into binary mode, so the bytes
// written are the bytes that arrive.
void UseBinaryStdStreams();

// Whether c begins a two-byte character of the system's ANSI code page, as
// the C runtime's argument splitting sees it.
bool AnsiLeadByte(unsigned char c);
