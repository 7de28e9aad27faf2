// The system's link: the caller on standard input and output. Not
// installed.
#pragma once

#include <span>

namespace doorkit::detail {

// Its start-up opens /dev/null on standard descriptors left closed and puts
// a terminal on standard input into raw key mode (no echo, no line
// buffering, no signals from keys, CR kept as CR), leaving output processing
// as it was but for mappings that would change the console's bytes. It also
// makes a closed link or a full file harmless (SIGPIPE, SIGXFSZ ignored) and
// has the modes put back when the process is ended by a signal it does not
// handle (TerminalFatalSignals). Its restore is idempotent and safe in a
// signal handler. The table is systemLink (links/in_use.h).

// The signals whose default action ends the process, for which the start-up
// puts in a handler that gives the terminal back first (where nothing else
// has claimed them).
std::span<const int> TerminalFatalSignals();

}  // namespace doorkit::detail
