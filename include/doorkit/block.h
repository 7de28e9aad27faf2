// What every block has in common: the shape of its options, how it ended,
// and its result.
//
// A block is an interactive piece a door puts before the caller and waits
// in until the caller is done with it: a key wait (keywait.h), a field
// (field.h), a lightbar menu (menu.h) and a pop-up one (popupmenu.h), the
// message editor (editor.h), art that a key interrupts (hotkeys.h, art.h).
// Every one of them:
//
// - takes an options record, whose fields have the same names in every
//   block: where it stands (x and y, columns and rows from 1; 0 where the
//   cursor is), its size (width, height), its colours (attr), the keys that
//   end it (acceptKey, cancelKey, and endKeys, keys of the door's own: Tab
//   to the next field of a form, F1 for help), and the door's own work
//   while the caller thinks (between, called every betweenEveryMs while no
//   key comes: a clock, a news line, a game that moves on);
// - gives a BlockResult: how it ended, the key that ended it, and its value
//   (the text typed, the item taken, the artwork's record);
// - reads every key as one value (key.h), under the limits every key wait
//   keeps: 180 seconds without a key, the five-minute warning, the end of
//   the caller's time and a hang-up end the session inside it, as they do
//   in GetKey;
// - for a plain caller (Session.emulation not 1) stands where the cursor
//   is, sends no colour and no cursor move, works line by line, and leaves
//   the cursor at the start of a new line. Windows are for ANSI callers.
#pragma once

#include "language.h"

#include <cstdint>

#include "key.h"

#pragma GCC visibility push(default)

namespace doorkit {

// How a block ended.
enum class Ending : std::uint8_t {
  accepted,   // the value was taken: Enter, an item's key, the save key, a key of a key wait
  cancelled,  // the cancel key: the value is as it was given
  endKey,     // a key of endKeys (or a display's hot key): the value as it stands
  timedOut,   // the block's own time ran out without a key
  shown,      // a display showed its file to the end without a key
  notShown,   // a display's file could not be opened (Session.displayFailed)
};

template <class Value>
struct BlockResult {
  Ending ending = Ending::cancelled;
  // The key that ended it; no key where time or the file's end did.
  Key key;
  Value value{};
};

}  // namespace doorkit

#pragma GCC visibility pop
