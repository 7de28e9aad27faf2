// The key waits: the door's, and the one every block reads its keys with,
// over GetKey's own wait.
#include "doorkit/keywait.h"

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"

namespace doorkit {

namespace {

std::int64_t DeadlineIn(std::uint32_t milliseconds) {
  return detail::ConsoleMonotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
}

// When `between` is next due, a period from now. In efficient mode a
// period of whole seconds keeps to the wait's own tick (the one nearest),
// so that the door's work and the limits' test share one wake-up a second.
std::int64_t NextCall(std::uint32_t everyMs) {
  const std::int64_t due = DeadlineIn(everyMs);
  if (!ConsoleEfficient() || everyMs % 1000 != 0) return due;
  return detail::SecondTickNear(due);
}

// A key within `withinMs` (untilAKey: none), calling `between` every
// `everyMs` while none comes.
Key Wait(std::uint32_t withinMs, const std::function<void()>& between, std::uint32_t everyMs) {
  const std::int64_t end = withinMs == untilAKey ? -1 : DeadlineIn(withinMs);
  if (!between) return detail::WaitForKey(end);
  if (everyMs == 0) everyMs = 1;
  for (;;) {
    std::int64_t next = NextCall(everyMs);
    const bool last = end >= 0 && next >= end;
    if (last) next = end;
    const Key key = detail::WaitForKey(next);
    if (key || last) return key;
    between();
  }
}

}  // namespace

KeyResult WaitKey(const KeyWaitOptions& options) {
  // The inactivity time counts from the last key, not from each wait.
  if (!detail::io.waitTimedOut) lastActivity = SecondOfDay();
  const Key key = Wait(options.withinMs, options.between, options.betweenEveryMs);
  if (!key) return {Ending::timedOut, Key(), Key()};
  return {Ending::accepted, key, key};
}

Key detail::BlockKey(const std::function<void()>& between, std::uint32_t everyMs) {
  lastActivity = SecondOfDay();
  return Wait(untilAKey, between, everyMs);
}

}  // namespace doorkit
