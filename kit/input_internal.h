// What the kit's key waits above input use of it. Not installed.
#pragma once

#include <cstdint>

namespace doorkit::detail {

// GetKey's wait, under all its limits and hooks, until the monotonic clock
// reads `deadlineNs` (below zero: without one): the key, or -1 when the
// deadline came first. A key already waiting is taken even then. It leaves
// lastActivity and Session.lastKeyExtended to the caller to set first.
int WaitForKey(std::int64_t deadlineNs);

// The last key wait ended at its deadline without a key: the caller is
// still idle, and the next wait with a deadline lets the inactivity time
// run on. A key returned by any wait clears it.
extern bool waitTimedOut;

}  // namespace doorkit::detail
