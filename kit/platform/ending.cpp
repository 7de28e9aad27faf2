/*
 * Keeps the first reason noted for an ending and hands it, with the status, to the handler if one
 * is set.
 */
#include "platform/ending.h"

#include <cstdlib>

namespace doorkit::detail {

namespace {

// Only the pointer is kept: the text must outlive it.
const char* noted = nullptr;
ProcessEndHandler handler = nullptr;

}  // namespace

void NoteEnding(const char* why) {
  if (noted == nullptr) noted = why;
}

void ForgetEnding() { noted = nullptr; }

void EndProcess(int status, const char* why) {
  const char* ending = noted != nullptr ? noted : why;
  noted = nullptr;
  if (handler != nullptr) handler(status, ending);
  std::exit(status);
}

void SetProcessEndHandler(ProcessEndHandler newHandler) { handler = newHandler; }

}  // namespace doorkit::detail
