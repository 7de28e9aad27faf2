// Reading and writing the caller's link on a descriptor, as every system
// link does (standard I/O, a socket): waits that end at once on a hang-up,
// and, once one is pending, output that never blocks and gives up after a
// short while. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doorkit::detail {

// What every system link sets up first: the standard descriptors opened
// on /dev/null where the board left them closed (so that no descriptor of
// the kit's own takes their place), the wake pipe, and SIGPIPE and SIGXFSZ
// ignored (a write to a closed link or past the file-size limit is lost,
// never fatal).
void PrepareProcess();

// Waits at most `timeoutNs` (below zero: without limit) for input on `fd`
// and reads it: the byte count, 0 when none came (or a signal ended the
// wait), -1 when the input has ended. A hang-up ends the wait at once.
long ReadLink(int fd, char* buffer, std::size_t capacity, std::int64_t timeoutNs);

// Writes all bytes to `fd`, or loses them when the link is gone. Once a
// hang-up is pending, never blocks: what the link has not taken within
// 20 ms in all is lost. Safe in a signal handler. Returns false when the
// link is gone (EPIPE, ECONNRESET and the like).
bool WriteLink(int fd, const char* bytes, std::size_t count);

}  // namespace doorkit::detail
