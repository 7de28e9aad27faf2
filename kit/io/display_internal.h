// What every file display shares: DisplayFile, the art display and the
// displays that a key interrupts. Not installed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/display.h"
#include "doorkit/runtime_error.h"
#include "doorkit/session.h"
#include "doorkit/textfile.h"

namespace doorkit::detail {

// The start and the end of a display: Session.displayFailed and lineCount
// set, the file found as DisplayFile finds it and opened, `show` run on it,
// and an error while it was read reported as a run-time I/O error. A file
// that cannot be opened sets displayFailed and gives `failed`.
template <class Result, class Show>
Result ShowNamedFile(std::string_view fileName, Result failed, Show&& show) {
  Session.displayFailed = false;
  Session.lineCount = 1;
  const Text path = DisplayFileName(fileName);
  TextFile file;
  if (!OpenTextFile(file, path)) {
    Session.displayFailed = true;
    return failed;
  }
  Result result = show(file);
  if (!CloseTextFile(file)) RunTimeFileError(file, false, path);
  return result;
}

// The file display's loop over an open file, for art: up to the first EOF
// byte (26) or `length` bytes (below zero: no limit), whichever comes first.
void ShowArt(TextFile& file, bool paging, std::int64_t length);

}  // namespace doorkit::detail
