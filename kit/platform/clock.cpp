// The system's clock: sleeping until a hang-up, the monotonic clock, the
// local time of day, the hang-up grace timer.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/in_use.h"
#include "platform/wake.h"
#include "platform/state.h"

namespace doorkit::detail {

namespace {

PlatformState::Clock& kept = platform.clock;

void ClockStartUp() {
  if (kept.haveGraceTimer) return;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGHUP;
  kept.haveGraceTimer = timer_create(CLOCK_MONOTONIC, &event, &kept.graceTimer) == 0;
}

void Sleep(std::int64_t nanoseconds) {
  const std::int64_t deadline = SystemMonotonicNs() + nanoseconds;
  for (;;) {
    std::int64_t left = deadline - SystemMonotonicNs();
    if (left <= 0 || platform.wake.hangUpPending) return;
    timespec timeout = ToTimespec(left);
    pollfd wake{platform.wake.readEnd, POLLIN, 0};
    int ready = ppoll(&wake, platform.wake.readEnd >= 0 ? 1 : 0, &timeout, nullptr);
    if (ready > 0) {
      DrainWake();
      return;
    }
    // Signals that matter write to the wake pipe; any other one (a window
    // resize) lets the sleep go on.
    if (ready < 0 && errno != EINTR) return;
  }
}


void Convert(const timespec& now) {
  if (now.tv_sec == kept.cachedSecond) return;
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  kept.cached = {local.tm_hour, local.tm_min, local.tm_sec};
  kept.cachedDate = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
  kept.cachedSecond = now.tv_sec;
}

LocalDate LocalDateNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Convert(now);
  return kept.cachedDate;
}

TimeOfDay LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Convert(now);
  // Local time differs from the system clock by whole seconds: its seconds
  // begin when the system clock's do.
  kept.cached.nanosecond = static_cast<int>(now.tv_nsec);
  return kept.cached;
}

std::int64_t UtcSecondsNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

void StartGraceTimer(std::int64_t nanoseconds) {
  if (!kept.haveGraceTimer) return;
  int saved = errno;
  itimerspec spec{};
  spec.it_value = ToTimespec(nanoseconds);  // 0 stops it
  timer_settime(kept.graceTimer, 0, &spec, nullptr);
  errno = saved;
}

}  // namespace

constinit const ClockPlatform systemClock = {
    .startUp = ClockStartUp,
    .sleep = Sleep,
    .monotonicNs = SystemMonotonicNs,
    .timeOfDay = LocalTimeOfDay,
    .startGraceTimer = StartGraceTimer,
    .localDate = LocalDateNow,
    .utcSeconds = UtcSecondsNow,
};

}  // namespace doorkit::detail
