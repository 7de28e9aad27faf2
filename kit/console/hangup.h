// The hang-up path (hangup.cpp tells it whole). Not installed.
#pragma once

#include <csignal>
#include <cstdint>

namespace doorkit::detail {

// The path's state, in the console's record (console/state.h).
struct HangUpState {
  // A hang-up or termination waits to be taken at a safe point.
  volatile std::sig_atomic_t requested = 0;
  // The grace timer has been started: it runs from the first signal, and a
  // board that repeats its signal does not put the ending off.
  volatile std::sig_atomic_t graceStarted = 0;
  volatile std::sig_atomic_t sessionClosed = 0;
  // A safe point is taking the request (its closing output passes safe
  // points of its own); the grace timer has nothing more to do.
  volatile std::sig_atomic_t taking = 0;
  // Data changes under way (ChangeDataFile, nested ones counted): an
  // ending that comes meanwhile waits for the outermost to commit.
  volatile std::sig_atomic_t changing = 0;
  // The grace time ran out inside a change: the timer now runs to the
  // change's bound, where the change is abandoned.
  volatile std::sig_atomic_t boundStarted = 0;
  // How long after the hang-up a change may still run, in nanoseconds.
  std::int64_t changeBoundNs = 3'000'000'000;
  // How the session ends then (EndSession, put in at the kit's start).
  void (*ending)() = nullptr;
};

// Puts in the handler of SIGHUP and SIGTERM.
void InstallHangUpHandler();

// SafePoint's taking of the request.
void TakeHangUp(bool waitingForCaller);

// SafePoint (console/state.h, beside the record it reads): every console
// operation, every wait and every block of a file read passes there first.

// How a hang-up taken at a safe point ends the session (EndSession); the
// process ends with status 0 when it returns, or where none is put in.
void ConsoleSetHangUpHandler(void (*handler)());

// CloseSession's part: from now on, what the door does on its way out runs
// to its end.
void HangUpSessionClosed();

// The grace timer's signal (SI_TIMER): the door came to no safe point in
// time. Ends it at once, unless a data change is under way: that one is
// given until its bound. Called from the signal handler (and by the test
// double's clock, in ordinary context).
void GraceTimeOver();

// A data change begins, and ends: once the outermost has committed (or
// failed) and let its lock go, an ending that waited for it is taken there,
// and EndDataChange does not return.
void BeginDataChange();
void EndDataChange();
// The change left by an exception (a test's ending): counted out, and
// nothing taken.
void DropDataChange();
// The bound on a change after a hang-up.
void SetChangeBound(std::int64_t nanoseconds);


}  // namespace doorkit::detail
