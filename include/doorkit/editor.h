// A message editor: several lines of a given width, for one-liners,
// messages and notes.
//
// ANSI callers edit in place: typing inserts at the cursor, a word that
// runs past the width moves on to the next line (word wrap), Enter breaks
// the line, Backspace and Delete join lines where the text fits, and Left,
// Right, Up, Down, Home and End move the cursor. A plain caller types line
// by line with the same limits and wrap, Backspace within the line. The
// save key (Ctrl-Z by default) ends the editor with the text; the abort
// key (Escape by default) ends it without. Every key is read with GetKey:
// the limits, the warning and a hang-up hold inside the editor.
#pragma once

#include "language.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

struct EditorOptions {
  // The top left of the text (columns and rows from 1); 0: where the
  // cursor is.
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  // Columns a line holds, and the most lines.
  std::uint8_t width = 60;
  std::uint8_t lines = 5;
  // Lines to start from, each ended by "\n" (the last one may be not).
  std::string_view initial = {};
  std::uint8_t attr = 0x07;
  std::uint8_t saveKey = 26;   // Ctrl-Z
  std::uint8_t abortKey = 27;  // Escape
};

struct EditorResult {
  bool saved = false;
  // The lines, each ended by "\n"; empty lines at the end left out.
  std::string text;
};

// Edits until the save key or the abort key. The cursor is left at the
// start of the row below the text.
EditorResult EditMessage(const EditorOptions& options);

}  // namespace doorkit
