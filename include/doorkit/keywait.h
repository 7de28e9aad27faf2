// A key wait that lets a door do its own work between keys: with a time
// limit of its own, and with the door called back at a steady pace (a clock
// to redraw, a news line other nodes write to, a game that moves on).
//
// It waits under all of GetKey's limits and hooks: the inactivity limit
// (counted from the last key any wait returned, not from each call), the
// five-minute warning, the time limit, a hang-up. In efficient mode it
// sleeps until a key comes, the next whole second (for the limits), the
// door's next call or the wait's end, whichever is first: a wait of any
// length costs one wake-up a second and one for each of those.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>

#include "block.h"
#include "key.h"

#pragma GCC visibility push(default)

namespace doorkit {

// A wait's time when it has none: until a key comes.
inline constexpr std::uint32_t untilAKey = 0xFFFFFFFF;

struct KeyWaitOptions {
  // The longest the wait lasts (0: only a key already waiting).
  std::uint32_t withinMs = untilAKey;
  // The door's own work while no key comes, every `betweenEveryMs` (from
  // the call on: the first after one period; each period from the end of
  // the last call, so that the work does not shorten the next). In
  // efficient mode a period of whole seconds keeps to the wait's own
  // wake-up just past each whole second of the clock: each call comes on
  // the one nearest a period after the last call's end, so that the work
  // costs no wake-up of its own.
  std::function<void()> between = {};
  std::uint32_t betweenEveryMs = 1000;
};

// Ending::accepted with the key (in `key` and `value`), every special key
// included, or Ending::timedOut. A key already waiting comes at once.
using KeyResult = BlockResult<Key>;
KeyResult WaitKey(const KeyWaitOptions& options = {});

}  // namespace doorkit

#pragma GCC visibility pop
