// The platform of a real process: the caller's link on standard input and
// output, the terminal modes, the system clock and the file system.
#pragma once

#include "doorkit/console.h"

namespace doorkit::detail {

extern const ConsolePlatform terminalPlatform;

// Opens /dev/null on standard descriptors left closed; puts a terminal on
// standard input into raw key mode (no echo, no line buffering, no signals
// from keys, CR kept as CR), leaving output processing as it was but for
// mappings that would change the console's bytes. Also makes a closed link
// or a full file harmless (SIGPIPE, SIGXFSZ ignored) and has the modes put
// back when the process is ended by a signal it does not handle.
void TerminalStartUp();

// Puts the terminal modes back exactly as they were found. Idempotent, and
// safe to call from a signal handler.
void TerminalRestore();

}  // namespace doorkit::detail
