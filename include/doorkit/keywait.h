// Key waits that let a door do its own work between keys: a wait with a
// deadline, and a wait that calls the door back at a steady pace (a clock
// to redraw, a news line other nodes write to, a game that moves on).
//
// Both wait under all of GetKey's limits and hooks: the inactivity limit
// (counted from the last key any wait returned, not from each call), the
// five-minute warning, the time limit, a hang-up. In efficient mode they
// sleep until a key comes, the next whole second (for the limits) or the
// deadline, whichever is first: a wait of any length costs one wake-up a
// second and one for its deadline.
#pragma once

#include "language.h"

#include <cstdint>
#include <functional>

namespace doorkit {

// GetKeyWithin's value when the time passed without a key.
inline constexpr int noKey = -1;

// Waits at most `milliseconds` for a key: the key as GetKey gives it (a
// scan code, with Session.lastKeyExtended set, for an extended one), or
// noKey. A key already waiting comes at once, also with 0 milliseconds.
int GetKeyWithin(std::uint32_t milliseconds);

// Waits for a key, calling `between` every `everyMilliseconds` while none
// has come (from the call on: the first after one period). The key as
// GetKey gives it.
std::uint8_t GetKeyTicking(std::uint32_t everyMilliseconds, const std::function<void()>& between);

}  // namespace doorkit
