// Text-art files shown page by page.
//
// DisplayFile writes a file to the caller byte for byte, exactly as it is:
// ESC sequences reach the console (which follows their colours and cursor
// moves), pipe codes are not interpreted, line ends are not translated.
// A name without a dot gets ".ans" for an ANSI caller when that file exists,
// and ".asc" otherwise.
//
// With paging on, each LF counts a line; when Session.lineCount reaches
// Session.screenLines, Session.onPagePrompt is called: 2 stops the display,
// 3 shows the rest without stopping, anything else shows the next page.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>
#include <string_view>

#include "key.h"
#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

// Shows the file; Session.displayFailed tells whether it could be opened.
// An error while the file is read stops the process with a run-time I/O
// error.
void DisplayFile(std::string_view fileName, bool paging);

// The file DisplayFile shows for `fileName`: the name itself when it has a
// dot, else it with ".ans" (an ANSI caller, where that file exists) or
// ".asc".
Text DisplayFileName(std::string_view fileName);

// True when the file system has an entry of that name (symbolic links
// followed; any kind of entry). A relative name with "?" or "*", and the
// empty name, never exist.
bool FileExists(std::string_view name);

// Takes the page length from the caller's window: Session.screenLines
// becomes the window's rows (at most 255) when the terminal tells its size,
// and true is returned; otherwise (a pipe, a socket) screenLines stays as
// the drop file gave it, and false is returned. The kit never does this by
// itself: DOOR32.SYS gives no page length, and the default is 24 lines.
bool ScreenLinesFromWindow();

// ---- Displays that a key interrupts (hotkeys.h, art.h) ----

struct DisplayOptions {
  // The file, named as DisplayFile names it (".ans" or ".asc" added to a
  // name without a dot).
  std::string_view file = {};
  bool paging = false;
  // The keys that stop it, a letter in either case matching its capital
  // (KeySet::Letters("yn") and "YN" alike); an empty set: any character
  // key.
  KeySet endKeys = {};
  // The door's own work while the caller thinks, where the display waits
  // for a key after its file (HotKeyMenu; block.h).
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
};

// The default page prompt: asks "-More- (Y)es, (N)o, (C)ontinuous?",
// waits for Enter, Y, N or C, erases the question and puts the colours
// back. Returns 1 (Enter or Y), 2 (N) or 3 (C).
std::uint8_t PagePrompt();

}  // namespace doorkit

#pragma GCC visibility pop
