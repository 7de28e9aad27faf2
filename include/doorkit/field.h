// An edited field: a place on the screen with a width, where the caller
// types a name, a password or a bet, with the cursor keys, Escape to
// cancel, and a check the door gives.
//
// ANSI callers edit in place: Left, Right, Home, End, Backspace, Delete,
// Insert (typing inserts, or overwrites after Insert), Enter to end, Escape
// to cancel; text longer than the field scrolls within it. Plain callers
// get a line prompt with the same rules but the cursor keys: typing at the
// end, Backspace, Enter, Escape. Every key is read with GetKey, so the
// limits, the warning and a hang-up hold inside the field.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text.h"

namespace doorkit {

struct FieldOptions {
  // Where the field begins (columns and rows from 1); 0: where the cursor is.
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  // Columns the field takes on the screen, and the most bytes it holds.
  std::uint8_t width = 20;
  std::uint8_t maxLength = 20;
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
  // Escape cancels the field (else it is no key here).
  bool escapeCancels = true;
  // Called with the text on Enter: an empty answer takes it; any other is
  // shown to the caller (on the row below an ANSI field), who stays in the
  // field.
  std::function<std::string(std::string_view text)> check = {};
};

struct FieldResult {
  bool cancelled = false;  // Escape: `text` is then the initial text
  Text text;
};

// Edits the field until Enter (with the check passed) or Escape. The
// cursor is left after the field's last column for ANSI callers, and at the
// start of the next line for plain ones; the colours are as they were.
FieldResult EditField(const FieldOptions& options);

}  // namespace doorkit
