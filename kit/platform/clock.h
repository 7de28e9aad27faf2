// The system's clock. Not installed.
#pragma once

namespace doorkit::detail {

// The clock-set watch: a descriptor that becomes readable when the clock of
// the time of day is set (a step, not a slew), for the link's long waits,
// so that a key wait which sleeps until the next whole second learns of it
// at once. Made at the first call; -1 where the system has none.
int ClockSetWatch();
// After the watch has become readable: takes its news and arms it again.
void ClockSetSeen();

}  // namespace doorkit::detail
