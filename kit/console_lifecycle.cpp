// The console's life: its state, started before main, shut down at exit,
// and reset to a fresh process's for tests.
#include "doorkit/console.h"

#include <cstdlib>

#include "console_internal.h"
#include "console_state.h"
#include "links.h"
#include "platform_in_use.h"

namespace doorkit {

using namespace detail;

constinit ConsoleState detail::console;

namespace {

bool started = false;

}  // namespace

void detail::ConsoleStartUp() {
  if (started) return;
  started = true;
  ReadSysopSwitches();
  SettleChoices();
  ChooseLinkAtStartUp();
  Link().startUp();
  Clock().startUp();
  FollowScreenSize();
  std::atexit(ConsoleShutdown);
}

void detail::ConsoleShutdown() {
  if (console.shutDown) return;
  console.shutDown = true;
  Clock().startGraceTimer(0);
  FlushPending();
  ScreenOutput out;
  out.sink = Link().writeOutput;
  ScreenFinish(console.screen, out);
  out.Flush();
  Link().restore();
}

void ConsoleReset() {
  console = ConsoleState{};
  ConsoleAttr = 7;
  SettleChoices();
  FollowScreenSize();
}

}  // namespace doorkit
