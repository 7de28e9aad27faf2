// What the kit's own layers use of the console beyond its public
// operations. Not installed: a door has no use for these.
#pragma once

#include <cstdint>

namespace doorkit::detail {

// A pause of at most that long that ends as soon as input arrives: the idle
// step of a key wait.
void ConsoleIdle(unsigned milliseconds);
void ConsoleIdleNs(std::int64_t nanoseconds);
// The monotonic clock, for waits with a deadline.
std::int64_t ConsoleMonotonicNs();

// ConsoleOutputBlock for the kit's own writers, as plain calls: a
// destructor would give every writer an unwinding path, and the doors the
// C++ runtime to load.
void ConsoleBeginBlock();
void ConsoleEndBlock();

// Both run by themselves (start-up before main, shutdown at exit); calling
// either again does nothing.
void ConsoleStartUp();
void ConsoleShutdown();

// Called when the caller's link has ended and no key is left to read. It
// should end the process; if it returns, the console does so with status 0.
void ConsoleSetInputEndHandler(void (*handler)());

}  // namespace doorkit::detail
