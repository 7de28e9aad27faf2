#include "platform/ending.h"

#include <csignal>
#include <cstdlib>

namespace doorkit::detail {

namespace {

const char* noted = nullptr;
ProcessEndHandler handler = nullptr;
volatile std::sig_atomic_t ending = 0;

}  // namespace

void NoteEnding(const char* why) {
  if (noted == nullptr) noted = why;
}

void ForgetEnding() {
  noted = nullptr;
  ending = 0;
}

bool ProcessEnding() { return ending != 0; }

void EndProcess(int status, const char* why) {
  const char* named = noted != nullptr ? noted : why;
  noted = nullptr;
  ending = 1;
  if (handler != nullptr) handler(status, named, false);
  std::exit(status);
}

void EndProcessAtOnce(int status, const char* why) {
  ending = 1;
  if (handler != nullptr) handler(status, why, true);
  std::_Exit(status);
}

void SetProcessEndHandler(ProcessEndHandler newHandler) { handler = newHandler; }

}  // namespace doorkit::detail
