// The console's life: its state, started before main, shut down at exit,
// and reset to a fresh process's for tests.
#include "doorkit/console.h"

#include <signal.h>

#include <cstdlib>

#include "console/internal.h"
#include "console/hangup.h"
#include "console/state.h"
#include "links/links.h"
#include "links/in_use.h"
#include "platform/in_use.h"

namespace doorkit {

using namespace detail;

constinit ConsoleState detail::console;

namespace {

// At the process's end: once the link's modes are given back, a key that
// raises a signal on a terminal (a late Ctrl-C, or a 0x03 in the caller's
// telnet bytes) could still reach the door before it is gone, and a door
// that ended well would be reported killed. They are ignored from here on.
void AtExit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, nullptr);
  sigaction(SIGTSTP, &ignore, nullptr);
  ConsoleShutdown();
}

}  // namespace

void detail::ConsoleStartUp() {
  if (console.started) return;
  console.started = true;
  // The shutdown before any mode is changed, so that every ending gives
  // the modes back.
  Clock().startUp();
  std::atexit(AtExit);
  ReadSysopSwitches();
  SettleChoices();
  // A link the door connects to may wait for the board; a hang-up ends
  // that wait.
  ChooseLinkAtStartUp();
  Link().startUp();
  console.linkReady = true;
  FollowScreenSize();
  // The sysop has said the caller's terminal is CTerm: its last-column
  // flag on from the first byte.
  FollowTerminal();
}

void detail::ConsoleShutdown() {
  if (console.shutDown) return;
  console.shutDown = true;
  Clock().startGraceTimer(0);
  FlushPending();
  ScreenOutput out;
  out.sink = Link().writeOutput;
  ScreenFinish(console.screen, out);
  // CTerm's last-column flag back to its default, for the board.
  if (console.lastColumnFlagOn) out.Put(ctermFlagOff);
  if (console.iceColorsOn) out.Put(iceColorsOff);
  if (console.font != 0) out.Put(ctermFontBack);
  if (console.rgbSent) out.Put("\x1b[0m");  // no colour of the door's outlives it
  if (console.mouseOn) out.Put(mouseOff);
  out.Flush();
  Link().restore();
}

void ConsoleReset() {
  ConsoleKeepScreen(false);
  // The kit's wiring stays: how its endings end the session, and where the
  // caller's kind is read.
  const auto callerKind = console.callerKind;
  const auto onHangUp = console.hangUp.ending;
  const auto onInputEnd = console.onInputEnd;
  const auto toSysopLog = console.toSysopLog;
  const bool linkReady = console.linkReady;
  const bool started = console.started;
  console = ConsoleState{};
  console.started = started;
  console.toSysopLog = toSysopLog;
  console.callerKind = callerKind;
  console.hangUp.ending = onHangUp;
  console.onInputEnd = onInputEnd;
  console.linkReady = linkReady;
  console.hangUp.requested = 0;
  ConsoleAttr = 7;
  SettleChoices();
  FollowScreenSize();
}

}  // namespace doorkit
