// The date and the time of day as text, for a news line, a score's date or
// a log. They come from the clock table in use (ConsoleDate,
// ConsoleTimeOfDay), so that a test's fake clock moves them too.
#pragma once

#include "language.h"

#include <cstdint>

#include "platform.h"
#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

enum class DateLayout : std::uint8_t {
  iso,       // 2026-12-25
  usShort,   // 12/25/26, as DOOR.SYS and most boards write dates
  us,        // 12/25/2026
  european,  // 25/12/2026
  dotted,    // 25.12.2026
  written,   // Friday, 25 December 2026
};

// A date in the layout; today's by the clock.
Text DateText(const LocalDate& date, DateLayout layout = DateLayout::iso);
Text TodayText(DateLayout layout = DateLayout::iso);

// A time of day as HH:MM, or HH:MM:SS with `seconds`, on the 24-hour
// clock; now by the clock.
Text TimeText(const TimeOfDay& time, bool seconds = false);
Text NowText(bool seconds = false);

}  // namespace doorkit

#pragma GCC visibility pop
