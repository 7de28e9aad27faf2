// The session record, the session clock, and how a session ends.
#include "doorkit/session.h"

#include <cstdlib>

#include "doorkit/console.h"

#include "console/hangup.h"
#include "session/internal.h"
#include "platform/ending.h"

namespace doorkit {

using namespace detail;

// Constant-initialized, so that start-up before main finds them ready.
constinit std::int16_t sessionStartMinute = 0;
constinit std::int16_t sessionEndMinute = 0;

void CloseSession() {
  ConsoleAttr = 7;
  // The console sends the attribute ahead of the line end.
  ConsoleWriteLine();
  // Also from inside an output block: the closing output is out before the
  // door's own ending code runs.
  ConsoleFlush();
  HangUpSessionClosed();
}

void EndSession() {
  CloseSession();
  detail::EndProcess(0, "the door's EndSession");
}

void StartSessionClock(std::int16_t minutes) {
  sessionStartMinute = MinuteOfDay();
  sessionEndMinute = static_cast<std::int16_t>(sessionStartMinute + minutes);
}

std::int16_t MinutesLeft() { return detail::MinutesLeftAt(MinuteOfDay()); }

std::int16_t detail::MinutesLeftAt(std::int16_t minuteOfDay) {
  if (minuteOfDay < sessionStartMinute) {
    // Midnight has passed since the clock started. The start minute is
    // negative afterwards, so this happens once.
    sessionStartMinute = static_cast<std::int16_t>(sessionStartMinute - 1440);
    sessionEndMinute = static_cast<std::int16_t>(sessionEndMinute - 1440);
  }
  return static_cast<std::int16_t>(sessionEndMinute - minuteOfDay);
}

std::int16_t MinuteOfDay() {
  TimeOfDay now = ConsoleTimeOfDay();
  return static_cast<std::int16_t>(now.hour * 60 + now.minute);
}

std::int32_t SecondOfDay() {
  TimeOfDay now = ConsoleTimeOfDay();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

}  // namespace doorkit
