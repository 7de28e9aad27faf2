// Key input, time limits and line input.
//
// Every key a door reads goes through GetKey. While it waits it enforces the
// caller's limits, in this order on each pass without a key: 180 seconds
// without a key call onInactivity; five minutes left call
// onFiveMinuteWarning (once per process); no time left calls onTimeExpired;
// otherwise it pauses 1 ms. A key already waiting is always taken first.
//
// Cursor and editing keys come back as their PC scan codes, each equal in
// value to an upper-case letter; Session.lastKeyExtended tells them apart.
//
//   Home 71 "G"   Up 72 "H"     PgUp 73 "I"   Left 75 "K"   Right 77 "M"
//   End 79 "O"    Down 80 "P"   PgDn 81 "Q"   Del 83 "S"
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "key.h"
#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

// The scan codes GetKey may return; a door may add or remove some.
extern ByteSet allowedExtendedKeys;
// SecondOfDay when the current key wait began, or when onInactivity last
// returned.
extern std::int32_t lastActivity;

// Waits for a key; never returns 0.
std::uint8_t GetKey();
// True when a key is waiting; never waits, tests no limit.
bool KeyWaiting();
// The 1 ms pause of a key wait; it ends early when a key arrives.
void IdleSlice();
// Waits for a key that, upper-cased, occurs in `allowed`, and returns it
// upper-cased; other keys are dropped silently. With `echo` the key is
// written with a line end.
std::uint8_t GetChoice(std::string_view allowed, bool echo);

// Reads a line of at most `maxLength` bytes, echoing it, starting from
// `initial`. Only keys in `allowed` (tested as typed) are taken; Backspace
// and Enter always work. caseMode 1: upper case, 2: lower case,
// 3: capitalised words, anything else: as typed.
Text GetLine(std::uint8_t caseMode, std::uint8_t maxLength,
             std::string_view allowed, std::string_view initial);
// LowerChar, which GetLine's case modes use, is in text.h.

// The default time hooks. The inactivity and time-expired defaults show
// their message and end the session with exit status 0.
void DefaultInactivity();
void DefaultFiveMinuteWarning();
void DefaultTimeExpired();

}  // namespace doorkit

#pragma GCC visibility pop
