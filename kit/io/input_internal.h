// What the kit's key waits above input use of it. Not installed.
#pragma once

#include <cstdint>
#include <functional>

#include "doorkit/key.h"

namespace doorkit::detail {

// GetKey's wait, under all its limits and hooks, until the monotonic clock
// reads `deadlineNs` (below zero: without one): the key, every special key
// included, or no key when the deadline came first. A key already waiting
// is taken even then. It leaves lastActivity to the caller to set first.
Key WaitForKey(std::int64_t deadlineNs);

// In efficient mode, the wait wakes just past each whole second of the
// local time (when a limit can next change): the one of those ticks, on
// the monotonic clock, nearest `dueNs` and still to come. A deadline on a
// tick shares its wake-up.
std::int64_t SecondTickNear(std::int64_t dueNs);

// The next key of a block: every key, special ones included, under all of
// GetKey's limits, with `between` called every `everyMs` while none comes
// (where it is set). Each call starts the inactivity time afresh, as GetKey
// does.
Key BlockKey(const std::function<void()>& between, std::uint32_t everyMs);

// A typed key in GetLine's case modes (1 capitals, 2 small letters, 3
// capitalised words, else as typed), after the byte `before` it in the
// text (a space at its start).
std::uint8_t CasedKey(std::uint8_t caseMode, std::uint8_t key, char before);

// Runs at every pass of a key wait, before the key is looked for: where
// the door's room hands its messages over. Null: nothing.
void SetKeyWaitHook(void (*hook)());

// A plain caller's line being typed, shown again by `resume(context)` when
// the door wrote to the screen while the line waited for a key (a room's
// message): the caller sees again what they typed, after what came.
struct PlainLine {
  void (*resume)(void* context) = nullptr;
  void* context = nullptr;
};
// The line being typed now (null: none); the one it replaces is returned,
// to be put back when this one ends.
const PlainLine* SetPlainLine(const PlainLine* line);

// The io layer's state, as one record (besides the session's globals of
// the key input, allowedExtendedKeys and lastActivity, which doors read).
struct IoState {
  // The last key wait ended at its deadline without a key: the caller is
  // still idle, and the next wait with a deadline lets the inactivity time
  // run on. A key returned by any wait clears it.
  bool waitTimedOut = false;
  // What runs at every pass of a key wait (SetKeyWaitHook), and whether it
  // is running now (it may wait itself).
  void (*keyWaitHook)() = nullptr;
  bool inKeyWaitHook = false;
  // The plain caller's line being typed (SetPlainLine).
  const PlainLine* plainLine = nullptr;
};
extern constinit IoState io;

// The key input's state as a fresh process has it: the standard extended
// keys allowed, no key wait begun, none timed out.
void InputReset();

}  // namespace doorkit::detail
