// What the key wait uses of the session clock. Not installed.
#pragma once

#include <cstdint>

namespace doorkit::detail {

// MinutesLeft for a minute of day already read: a key wait reads the clock
// once a pass.
std::int16_t MinutesLeftAt(std::int16_t minuteOfDay);

}  // namespace doorkit::detail
