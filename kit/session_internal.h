// The session's state that its start-up (the signal handler) and its end
// (CloseSession) share. Not installed.
#pragma once

#include <csignal>

namespace doorkit::detail {

// Set once the session has been closed: a hang-up after that is taken at
// the next safe point as always, but never cuts short from the signal
// handler what the door does next (saving its data on the way out, say).
extern volatile std::sig_atomic_t sessionClosed;

}  // namespace doorkit::detail
