// The sysop's log.
//
// DoorLog writes one line for the sysop: the local date and time, the node
// and the caller's alias, then the text, as
//
//   2026-12-24 21:05:17 node 3 jcaller: the guest book: No space left on device
//
// (the alias "-" before the session is open). It goes to the log file the
// sysop names in DOORKIT_LOG, or else to the one the door names with
// SetLogFile, or else to standard error, which boards keep as the door's
// log. Every node may log to the same file at once: each line is appended
// in one write, so lines are never torn or mixed (a line is at most 4096
// bytes; a longer text is cut there). Line ends and other control bytes in
// the text become blanks, so that a call is always one line.
//
// Logging never blocks and never fails the door: a file that cannot be
// opened or written sends its lines to standard error (the first says why),
// and standard error that cannot take a line now (a pipe nobody reads)
// loses it.
#pragma once

#include "language.h"

#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// The door's log file; empty: standard error. DOORKIT_LOG, where the sysop
// sets it, wins. A relative name is taken from the working directory.
void SetLogFile(std::string_view path);

void DoorLog(std::string_view text);

}  // namespace doorkit

#pragma GCC visibility pop
