// What the kit's own layers use of the console beyond its public
// operations. Not installed: a door has no use for these.
#pragma once

#include <cstdint>

#include "doorkit/key.h"

namespace doorkit::detail {

// True when a key can be taken without waiting (it is then held for
// ConsoleTakeKey); a safe point, and the end of input's.
bool ConsoleKeyReady();
// The next key, as one value: the one held, or the next the caller types
// (waiting for it without limit).
Key ConsoleTakeKey();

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

// Where the console reads the caller's kind (1: an ANSI terminal), for the
// ASCII stand-ins that go to plain callers alone.
void ConsoleFollowCallerKind(const std::uint8_t* emulation);

// Called when the caller's link has ended and no key is left to read. It
// should end the process; if it returns, the console does so with status 0.
void ConsoleSetInputEndHandler(void (*handler)());

}  // namespace doorkit::detail
