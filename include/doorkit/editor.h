// A message editor: several lines of a given width, for one-liners,
// messages and notes.
//
// ANSI callers edit in place: typing inserts at the cursor, a word that
// runs past the width moves on to the next line (word wrap), Enter breaks
// the line, Backspace and Delete join lines where the text fits, and Left,
// Right, Up, Down, Home and End move the cursor. A plain caller types line
// by line with the same limits and wrap, Backspace within the line. The
// accept key (Ctrl-Z by default) ends the editor with the text; the cancel
// key (Escape by default) ends it without. The limits, the warning and a
// hang-up hold inside the editor, as in every block (block.h).
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "block.h"
#include "key.h"

#pragma GCC visibility push(default)

namespace doorkit {

struct EditorOptions {
  // The top left of the text (columns and rows from 1); 0: where the
  // cursor is.
  int x = 0;
  int y = 0;
  // Columns a line holds, and the most lines.
  int width = 60;
  int height = 5;
  // Lines to start from, each ended by "\n" (the last one may be not).
  std::string_view initial = {};
  std::uint8_t attr = 0x07;
  // The key that saves the text (Ctrl-Z), the one that leaves it unsaved
  // (Escape; no key: none does), and keys of the door's own that end it
  // with the text as it stands. The accept key is looked at before Enter:
  // with keyEnter as the accept key, a one-line editor saves on Enter.
  Key acceptKey = Key::Char(26);
  Key cancelKey = keyEscape;
  KeySet endKeys = {};
  // The door's own work while the caller thinks (block.h).
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
};

// The lines, each ended by "\n", empty lines at the end left out: saved
// (accepted), as they stand (endKey), or none (cancelled).
using EditorResult = BlockResult<std::string>;

// Edits until the accept, cancel or an end key. The cursor is left at the
// start of the row below the text.
EditorResult EditMessage(const EditorOptions& options);

}  // namespace doorkit

#pragma GCC visibility pop
