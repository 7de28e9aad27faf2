/*
 * Ends the process by a replaceable handler or the system's own exit, keeping the reason and
 * progress in the shared platform record.
 */
#include "platform/ending.h"

#include "platform/state.h"

#include <csignal>
#include <cstdlib>

namespace doorkit::detail {

namespace {

PlatformState::Ending& end = platform.ending;

}  // namespace

void NoteEnding(const char* why) {
  if (end.noted == nullptr) end.noted = why;
}

void ForgetEnding() {
  end.noted = nullptr;
  end.underWay = 0;
}

bool ProcessEnding() { return end.underWay != 0; }

void EndProcess(int status, const char* why) {
  const char* named = end.noted != nullptr ? end.noted : why;
  end.noted = nullptr;
  // Set before the handler and exit() run, so that code run by either already finds
  // ProcessEnding() true.
  end.underWay = 1;
  if (end.handler != nullptr) end.handler(status, named, false);
  std::exit(status);
}

void EndProcessAtOnce(int status, const char* why) {
  end.underWay = 1;
  if (end.handler != nullptr) end.handler(status, why, true);
  std::_Exit(status);
}

void SetProcessEndHandler(ProcessEndHandler newHandler) { end.handler = newHandler; }

}  // namespace doorkit::detail
