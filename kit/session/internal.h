// What the kit's other layers use of the session beyond session.h. Not
// installed.
#pragma once

#include <cstdint>

namespace doorkit::detail {

// MinutesLeft for a minute of day already read: a key wait reads the clock
// once a pass.
std::int16_t MinutesLeftAt(std::int16_t minuteOfDay);

// The session layer as a fresh process has it: the record with its
// initial values (the hooks empty: InitDoorKit fills them), the session
// clock unset, no log file chosen or open, no data directory.
void SessionReset();

}  // namespace doorkit::detail
