// Kit start-up: the console made ready, the hang-up path put in place, the
// session record and its default hooks. Above input and display, whose
// procedures are the defaults, so that the session record below them needs
// neither.
#include "doorkit/console.h"
#include "doorkit/display.h"
#include "doorkit/input.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "console/hangup.h"
#include "session/internal.h"

namespace doorkit {

using namespace detail;

// Defined here, beside the defaults written into it: a door's use of the
// record is also what links this file, and so the kit's start-up, into
// every door (a static library's object file is linked only when something
// in it is needed). Constant-initialized, so that start-up before main
// finds it ready.
constinit DoorSession Session;

namespace {

void DoNothing() {}
void DoNothingWith(std::int32_t) {}

// Before main, and before any door's own static objects (priority 101), as
// the kit is ready before the door's first statement.
[[gnu::constructor(101)]] void StartKit() {
  // The hang-up and termination handler before anything else: a board may
  // hang up while the console is still being made ready (waiting for its
  // connection, say), and the door must end as it always does.
  ConsoleSetHangUpHandler(EndSession);
  InstallHangUpHandler();
  // What the console tells standard error (a link that cannot work) the
  // sysop's log has too: a socket door's standard error reaches nobody.
  ConsoleSetSysopLog(ToSysopLog);
  ConsoleStartUp();
  InitDoorKit();
}

}  // namespace

void InitDoorKit() {
  // A hang-up or termination, and the caller's link closed without one (no
  // key can come), end the session.
  ConsoleSetHangUpHandler(EndSession);
  InstallHangUpHandler();
  ConsoleSetInputEndHandler(EndSession);
  ConsoleFollowCallerKind(&Session.emulation);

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
