// The session's state that its start-up (the signal handler) and its end
// (CloseSession) share. Not installed.
#pragma once

#include <csignal>
#include <cstdint>

namespace doorkit::detail {

// Set once the session has been closed: a hang-up after that is taken at
// the next safe point as always, but never cuts short from the signal
// handler what the door does next (saving its data on the way out, say).
extern volatile std::sig_atomic_t sessionClosed;
// The grace timer has been started by a hang-up or termination: it runs
// from the first signal, and later ones do not start it again.
extern volatile std::sig_atomic_t graceTimerStarted;

// MinutesLeft for a minute of day already read: a key wait reads the clock
// once a pass.
std::int16_t MinutesLeftAt(std::int16_t minuteOfDay);

}  // namespace doorkit::detail
