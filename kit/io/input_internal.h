// What the kit's key waits above input use of it. Not installed.
#pragma once

#include <cstdint>

namespace doorkit::detail {

// GetKey's wait, under all its limits and hooks, until the monotonic clock
// reads `deadlineNs` (below zero: without one): the key, or -1 when the
// deadline came first. A key already waiting is taken even then. It leaves
// lastActivity and Session.lastKeyExtended to the caller to set first.
int WaitForKey(std::int64_t deadlineNs);

// A typed key in GetLine's case modes (1 capitals, 2 small letters, 3
// capitalised words, else as typed), after the byte `before` it in the
// text (a space at its start).
std::uint8_t CasedKey(std::uint8_t caseMode, std::uint8_t key, char before);

// The last key wait ended at its deadline without a key: the caller is
// still idle, and the next wait with a deadline lets the inactivity time
// run on. A key returned by any wait clears it.
extern bool waitTimedOut;

}  // namespace doorkit::detail
