// The hang-up path, whole.
//
// 1. SIGHUP or SIGTERM (the board's hang-up or termination) reaches
//    OnSignal. It only records the request, tells the link (from now on no
//    wait blocks and output never blocks: the link may be dead), and starts
//    the grace timer, once, at the first signal.
// 2. The door's own flow comes to a safe point (SafePoint, in hangup.h:
//    a test of console.hangUp.requested at every console
//    operation, every wait, every block of a file read, ConsoleSafePoint)
//    and ends the session there in ordinary context, through the handler
//    the kit's start put in (EndSession): CloseSession's closing
//    output follows everything written before, no sequence is cut in half,
//    and the door's atexit handlers run (the console's shutdown among them
//    puts the terminal modes back).
// 3. A door that computes without a safe point for the grace time (50 ms)
//    is ended by the timer's SIGHUP, marked SI_TIMER, from the handler
//    itself (EndAtOnce), with what is safe there.
//
// A data change (ChangeDataFile) is one step for the ending too: while it
// runs, safe points let the request wait, and the grace time's end gives
// it until its bound (3 s after the hang-up, below every board's wait
// before SIGKILL). It commits, lets its lock go, and the session ends
// there as it would at any safe point, the door's atexit handlers
// included. A change still running at its bound is abandoned whole: the
// file keeps its old contents, as it does when the process is killed.
//
// Once the session is closed (CloseSession), what the door does on its way
// out (saving its data) runs to its end, kit calls included: the grace
// timer is stopped, and a hang-up ends the door only where it waits for
// the caller, who is gone.
#include "console/hangup.h"

#include <signal.h>

#include <cstdlib>

#include "doorkit/console.h"

#include "console/state.h"
#include "links/in_use.h"
#include "platform/in_use.h"
#include "platform/ending.h"

namespace doorkit::detail {

namespace {

// How long a door may take, after a hang-up or termination, to come to a
// safe point before the kit ends it from the signal handler.
constexpr std::int64_t graceNs = 50'000'000;



}  // namespace


namespace {

// The grace time is over and the door came to no safe point: CAN (a
// sequence may have been cut), the colour reset and a line end, sent
// without blocking; the terminal modes put back; exit status 0. No atexit
// handler runs.
void EndAtOnce() {
  if (!console.hangUp.requested || console.hangUp.sessionClosed || console.shutDown || console.hangUp.taking) return;
  console.shutDown = true;
  // What efficient mode had gathered goes first, as far as it is known to
  // be written. What the interrupted flow sent last is not known here: the
  // CAN ends any sequence it may have cut short, and terminals ignore it
  // otherwise.
  if (const std::size_t gathered = console.pendingLength; gathered > 0) Link().writeOutput(console.pending, gathered);
  char bytes[64];
  std::size_t n = 0;
  bytes[n++] = 0x18;
  if (console.screen.shownAttr != 7 || console.rgbSent)
    for (char c : std::string_view("\x1b[0m")) bytes[n++] = c;
  if (console.lastColumnFlagOn)
    for (char c : ctermFlagOff) bytes[n++] = c;
  if (console.iceColorsOn)
    for (char c : iceColorsOff) bytes[n++] = c;
  if (console.font != 0)
    for (char c : ctermFontBack) bytes[n++] = c;
  if (console.mouseOn)
    for (char c : mouseOff) bytes[n++] = c;
  bytes[n++] = '\r';
  bytes[n++] = '\n';
  Link().writeOutput(bytes, n);
  // No late key's signal ends the door once its modes are given back.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  Link().restore();
  EndProcessAtOnce(0, "the grace time after a hang-up (SIGHUP) or a termination (SIGTERM)");
}

void OnSignal(int, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER) {
    GraceTimeOver();
    return;
  }
  console.hangUp.requested = 1;
  Link().noteHangUp();
  if (!console.hangUp.sessionClosed && !console.hangUp.graceStarted) {
    console.hangUp.graceStarted = 1;
    Clock().startGraceTimer(graceNs);
  }
}

void Install(int signal) {
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a blocking wait or write must end at once.
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallHangUpHandler() {
  // The grace timer is ready before the first signal can need it.
  Clock().startUp();
  Install(SIGTERM);
  Install(SIGHUP);
  // A door may be started with them blocked (a mask inherited from the
  // board or a wrapper): a hang-up must reach it all the same, and one
  // that came before this point is taken now.
  sigset_t hangUps;
  sigemptyset(&hangUps);
  sigaddset(&hangUps, SIGHUP);
  sigaddset(&hangUps, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &hangUps, nullptr);
}

namespace {

// The request taken: `taking` is set already, so that the grace timer's
// signal, if it comes now, does nothing.
[[noreturn]] void EndTaken() {
  console.hangUp.requested = 0;
  Clock().startGraceTimer(0);  // the ending is in ordinary hands now
  NoteEnding("a hang-up (SIGHUP) or a termination (SIGTERM)");
  if (console.hangUp.ending != nullptr) console.hangUp.ending();
  EndProcess(0, "a hang-up (SIGHUP) or a termination (SIGTERM)");
}

}  // namespace

void TakeHangUp(bool waitingForCaller) {
  if (console.hangUp.taking || console.shutDown) return;
  // After CloseSession only a wait for the caller ends the door; the
  // request stays for it.
  if (console.hangUp.sessionClosed && !waitingForCaller) return;
  // Inside a data change the request waits for it to commit.
  if (console.hangUp.changing > 0) return;
  console.hangUp.taking = 1;
  EndTaken();
}

void GraceTimeOver() {
  if (console.hangUp.taking) return;
  if (console.hangUp.changing > 0 && !console.hangUp.boundStarted) {
    console.hangUp.boundStarted = 1;
    const std::int64_t left = console.hangUp.changeBoundNs - graceNs;
    Clock().startGraceTimer(left > 0 ? left : 1);
    return;
  }
  EndAtOnce();
}

void DropDataChange() {
  if (console.hangUp.changing > 0) console.hangUp.changing = console.hangUp.changing - 1;
  if (console.hangUp.changing == 0) console.hangUp.boundStarted = 0;
}

void SetChangeBound(std::int64_t nanoseconds) {
  console.hangUp.changeBoundNs = nanoseconds > graceNs ? nanoseconds : graceNs;
}

void BeginDataChange() { console.hangUp.changing = console.hangUp.changing + 1; }

void EndDataChange() {
  if (console.hangUp.changing > 1) {
    console.hangUp.changing = console.hangUp.changing - 1;
    return;
  }
  // The outermost change is over. An ending that waited for it is taken
  // now, before the grace timer can end the door without its atexit
  // handlers: `taking` first, then the change's end.
  if (console.hangUp.requested && !console.hangUp.sessionClosed && !console.hangUp.taking && !console.shutDown) {
    console.hangUp.taking = 1;
    console.hangUp.changing = 0;
    console.hangUp.boundStarted = 0;
    EndTaken();
  }
  console.hangUp.changing = 0;
  console.hangUp.boundStarted = 0;
}

void ConsoleSetHangUpHandler(void (*handler)()) { console.hangUp.ending = handler; }

void HangUpSessionClosed() {
  console.hangUp.sessionClosed = 1;
  Clock().startGraceTimer(0);
}

}  // namespace doorkit::detail

void doorkit::ConsoleSafePoint() { detail::SafePoint(); }
