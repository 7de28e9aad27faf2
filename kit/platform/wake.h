// What the system's link and clock share: the hang-up, once it is pending,
// and a pipe that the signal handler writes to, so that a wait which began
// just before the signal still ends at once; the watch for a setting of the
// clock, which a link's wait ends on. Not installed.
#pragma once

#include <csignal>
#include <cstdint>

#include <time.h>

namespace doorkit::detail {

// What they share lives in the platform's record (platform/state.h,
// `platform.wake`): whether a hang-up or termination is pending (the door
// is about to end, and nothing may hold that up any more), the pipe's end
// to wait on, and a descriptor of the door's own that ends the link's
// waits too when it becomes readable (the messages of the door's room).

// Makes the pipe, on descriptors clear of 0, 1 and 2.
void WakeStartUp();
// For the signal handler: the hang-up is pending, and every wait wakes.
void WakeForHangUp();
// Empties the pipe after a wait it ended.
void DrainWake();

// Keeps a descriptor of the kit's own clear of 0, 1 and 2 even where
// /dev/null could not be opened on a standard descriptor left closed.
int AboveStandard(int fd);

// The clock-set watch: a descriptor that becomes readable when the clock of
// the time of day is set (a step, not a slew), for the link's long waits,
// so that a key wait which sleeps until the next whole second learns of it
// at once. Made at the first call; -1 where the system has none.
int ClockSetWatch();
// After the watch has become readable: takes its news and arms it again.
void ClockSetSeen();

std::int64_t SystemMonotonicNs();
timespec ToTimespec(std::int64_t ns);

}  // namespace doorkit::detail
