// An edited field: a place on the screen with a width, where the caller
// types a name, a password or a bet, with the cursor keys, Escape to
// cancel, and a check the door gives.
//
// ANSI callers edit in place: Left, Right, Home, End, Backspace, Delete,
// Insert (typing inserts, or overwrites after Insert), Enter to end, Escape
// to cancel; text longer than the field scrolls within it. Plain callers
// get a line prompt with the same rules but the cursor keys: typing at the
// end, Backspace, Enter, Escape. The limits, the warning and a hang-up hold
// inside the field, as in every block (block.h).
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

struct FieldOptions {
  // Where the field begins (columns and rows from 1); 0: where the cursor is.
  int x = 0;
  int y = 0;
  // Columns the field takes on the screen, and the most bytes it holds (at
  // most 255).
  int width = 20;
  int maxLength = 20;
  // The keys taken; empty: every shown character (from space up, DEL aside,
  // CP437's letters and signs included).
  std::string_view allowed = {};
  // As GetLine: 1 upper case, 2 lower case, 3 capitalised words.
  std::uint8_t caseMode = 0;
  std::string_view initial = {};
  // Shown in place of each byte (a password), 0: the text itself.
  char mask = 0;
  // The field's colours, for ANSI callers.
  std::uint8_t attr = 0x1F;
  // The key that takes the text (with the check passed), the one that
  // cancels the field (no key: none does), and keys of the door's own that
  // end it with the text as it stands (Tab or Down to the next field).
  Key acceptKey = keyEnter;
  Key cancelKey = keyEscape;
  KeySet endKeys = {};
  // Called with the text when the accept key comes: an empty answer takes
  // it; any other is shown to the caller (on the row below an ANSI field),
  // who stays in the field.
  std::function<std::string(std::string_view text)> check = {};
  // The door's own work while the caller thinks (block.h).
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
};

// The text, ended as block.h says: accepted (the text taken), cancelled
// (the text as it was given), endKey (the text as it stands).
using FieldResult = BlockResult<std::string>;

// Edits the field until it ends. The cursor is left after the field's last
// column for ANSI callers, and at the start of the next line for plain
// ones; the colours are as they were.
FieldResult EditField(const FieldOptions& options);

}  // namespace doorkit

#pragma GCC visibility pop
