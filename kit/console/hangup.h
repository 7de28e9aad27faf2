// The hang-up path (hangup.cpp tells it whole). Not installed.
#pragma once

#include <csignal>

namespace doorkit::detail {

// Puts in the handler of SIGHUP and SIGTERM.
void InstallHangUpHandler();

// A hang-up or termination waits to be taken at a safe point.
extern volatile std::sig_atomic_t hangUpRequested;

// SafePoint's taking of the request.
void TakeHangUp(bool waitingForCaller);

// Every console operation, every wait and every block of a file read
// passes here first: if a hang-up or termination is pending, the session
// ends now. `waitingForCaller`: a wait for a key (or the probe's answer),
// which only the caller could end. Costs one test otherwise.
inline void SafePoint(bool waitingForCaller = false) {
  if (hangUpRequested) [[unlikely]]
    TakeHangUp(waitingForCaller);
}

// CloseSession's part: from now on, what the door does on its way out runs
// to its end.
void HangUpSessionClosed();

// The path as a fresh process has it (for tests that reset the kit).
void HangUpReset();

}  // namespace doorkit::detail
