// The platform of a real process: the caller's link on standard input and
// output, the terminal modes, the system clock and the file system.
#pragma once

#include "console.h"

extern const ConsolePlatform terminalPlatform;

// Puts a terminal on standard input into raw key mode (no echo, no line
// buffering, no signals from keys, CR kept as CR) and stops the terminal on
// standard output from adding CRs of its own; the console sends CR LF
// itself. Also makes a closed link harmless (no SIGPIPE) and has the modes
// put back when the process is ended by a signal it does not handle.
void TerminalStartUp();

// Puts the terminal modes back exactly as they were found. Idempotent, and
// safe to call from a signal handler.
void TerminalRestore();
