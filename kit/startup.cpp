// Kit start-up: the console made ready, the hang-up and termination handler,
// the default hooks. Above input and display, whose procedures are the
// defaults, so that the session record below them needs neither.
#include <signal.h>

#include <csignal>

#include "doorkit/console.h"
#include "doorkit/display.h"
#include "doorkit/input.h"
#include "doorkit/session.h"

#include "console_internal.h"
#include "session_internal.h"

namespace doorkit {

using namespace detail;

// Defined here, beside the handler that reads it: CloseSession's use of it
// is also what links this file, and so the kit's start-up, into every door
// (a static library's object file is linked only when something in it is
// needed).
constinit volatile std::sig_atomic_t detail::sessionClosed = 0;
constinit volatile std::sig_atomic_t detail::graceTimerStarted = 0;

namespace {

void DoNothing() {}
void DoNothingWith(std::int32_t) {}

// How long a door may take, after a hang-up or termination, to come to a
// point where the session can end (any console operation, a block of a
// file read, ConsoleSafePoint) before the kit ends it from the signal
// handler.
constexpr std::int64_t hangUpGraceNs = 50'000'000;

// The handler only asks for attention; the session is ended by the
// interrupted program itself, at its next safe point. So nothing unsafe
// runs inside the handler, the closing output follows everything written
// before, and no sequence is cut in half. A door that computes without a
// safe point gets the grace time; after it, the grace timer's SIGHUP ends
// the process from here.
void OnHangUpOrTermination(int, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER) {
    if (!sessionClosed) ConsoleEndAtOnce();
    return;
  }
  ConsoleRequestAttention();
  // The grace time runs from the first signal: a board that repeats its
  // signal must not put the ending off.
  if (!sessionClosed && !graceTimerStarted) {
    graceTimerStarted = 1;
    ConsoleStartGraceTimer(hangUpGraceNs);
  }
}

// At a safe point after a hang-up or termination. Once the session is
// closed, what the door does on its way out (saving its data) runs to its
// end, kit calls included: the hang-up then ends the door only where it
// waits for the caller, who is gone.
bool TakeHangUp(bool waitingForCaller) {
  if (sessionClosed && !waitingForCaller) return false;
  ConsoleStartGraceTimer(0);  // the ending is in ordinary hands now
  EndSession();
}

void InstallSignalHandler(int signal) {
  struct sigaction action {};
  action.sa_sigaction = OnHangUpOrTermination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a blocking wait or write must end at once.
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

// Before main, and before any door's own static objects (priority 101), as
// the kit is ready before the door's first statement.
[[gnu::constructor(101)]] void StartKit() {
  ConsoleStartUp();
  InitDoorKit();
}

}  // namespace

void InitDoorKit() {
  InstallSignalHandler(SIGTERM);
  InstallSignalHandler(SIGHUP);
  ConsoleSetAttentionHandler(TakeHangUp);
  // The caller's link closed without a hang-up signal: no key can come.
  ConsoleSetInputEndHandler(EndSession);

  // The hook table's defaults, written here alone.
  Session.spareHookA = EndSession;
  Session.onInactivity = DefaultInactivity;
  Session.spareHookB = DoNothingWith;
  Session.spareHookC = DoNothing;
  Session.onFiveMinuteWarning = DefaultFiveMinuteWarning;
  Session.onTimeExpired = DefaultTimeExpired;
  Session.spareHookD = EndSession;
  Session.onPagePrompt = PagePrompt;
  Session.spareHookE = DoNothing;
}

}  // namespace doorkit
