// The hang-up path (hangup.cpp tells it whole). Not installed.
#pragma once

#include <csignal>

namespace doorkit::detail {

// The path's state, in the console's record (console/state.h).
struct HangUpState {
  // The grace timer has been started: it runs from the first signal, and a
  // board that repeats its signal does not put the ending off.
  volatile std::sig_atomic_t graceStarted = 0;
  volatile std::sig_atomic_t sessionClosed = 0;
  // A safe point is taking the request (its closing output passes safe
  // points of its own).
  bool taking = false;
  // How the session ends then (EndSession, put in at the kit's start).
  void (*ending)() = nullptr;
};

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

// How a hang-up taken at a safe point ends the session (EndSession); the
// process ends with status 0 when it returns, or where none is put in.
void ConsoleSetHangUpHandler(void (*handler)());

// CloseSession's part: from now on, what the door does on its way out runs
// to its end.
void HangUpSessionClosed();


}  // namespace doorkit::detail
