// What every file display shares: DisplayFile, the art display and the
// displays that a key interrupts. Not installed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/display.h"
#include "doorkit/key.h"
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

// How a display shows its open file.
struct ShowHow {
  bool paging = false;
  // Art: it ends at its first EOF byte (26), or after `length` bytes
  // (below zero: no limit), whichever comes first.
  bool art = false;
  std::int64_t length = -1;
  // The keys that stop it (a display a key interrupts), a letter taken as
  // its capital; an empty set: any key; null: none does.
  const KeySet* stopKeys = nullptr;
};

// A key of a display's set: a letter in either case matches its other
// case.
bool KeyOfTheSet(const KeySet& keys, Key key);

// The one loop every display runs over its open file: its bytes to the
// caller as they are, page by page where asked. The key that stopped it (a
// letter in capitals), or no key.
Key ShowFile(TextFile& file, const ShowHow& how);

}  // namespace doorkit::detail
