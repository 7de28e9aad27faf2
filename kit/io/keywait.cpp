// Key waits with a deadline, over GetKey's own wait.
#include "doorkit/keywait.h"

#include "doorkit/input.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"

namespace doorkit {

int GetKeyWithin(std::uint32_t milliseconds) {
  const std::int64_t deadline = detail::ConsoleMonotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  // The inactivity time counts from the last key, not from each wait.
  if (!detail::waitTimedOut) lastActivity = SecondOfDay();
  Session.lastKeyExtended = false;
  return detail::WaitForKey(deadline);
}

std::uint8_t GetKeyTicking(std::uint32_t everyMilliseconds, const std::function<void()>& between) {
  if (everyMilliseconds == 0) everyMilliseconds = 1;
  // Each period from the end of the last: the door's own work between keys
  // does not shorten the next wait.
  for (;;) {
    const int key = GetKeyWithin(everyMilliseconds);
    if (key != noKey) return static_cast<std::uint8_t>(key);
    between();
  }
}

}  // namespace doorkit
