/*
 * Ends waits early through two descriptors: a pipe that gets a byte on a hang-up, and a timer that
 * turns readable when the clock is set. WakeStartUp has to make the pipe first; ClockSetWatch
 * makes its timer on first use.
 */
#include "platform/wake.h"

#include "platform/state.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace doorkit::detail {

namespace {

PlatformState::Wake& wake = platform.wake;

// Arms the watch (again, after it has fired): a timer of the time of day
// that would expire only in the far future, cancelled by any setting of the
// clock.
void ArmClockSet() {
  if (wake.clockSet < 0) return;
  itimerspec far{};
  far.it_value.tv_sec = 0x7fffffff;
  // ECANCELED only reports a clock change since the last arming; the timer is armed all the same,
  // so the watch stays.
  if (timerfd_settime(wake.clockSet, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0 &&
      errno != ECANCELED) {
    close(wake.clockSet);
    wake.clockSet = -1;
  }
}

}  // namespace

int ClockSetWatch() {
  if (wake.clockSet == -2) {
    const int watch = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    wake.clockSet = watch >= 0 ? AboveStandard(watch) : -1;
    ArmClockSet();
  }
  return wake.clockSet;
}

void ClockSetSeen() {
  std::uint64_t expired;
  ssize_t ignored = read(wake.clockSet, &expired, sizeof expired);  // ECANCELED
  (void)ignored;
  ArmClockSet();
}

int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

void WakeStartUp() {
  if (wake.readEnd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake.readEnd = AboveStandard(fds[0]);
    wake.writeEnd = AboveStandard(fds[1]);
  }
}

void WakeForHangUp() {
  // The flag goes up before the byte is written, so a wait the byte ends finds it set.
  wake.hangUpPending = 1;
  if (wake.writeEnd < 0) return;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(wake.writeEnd, &byte, 1);
  (void)ignored;
  errno = saved;
}

void DrainWake() {
  char sink[64];
  // The pipe does not block, so once empty it fails the read and ends the loop.
  while (read(wake.readEnd, sink, sizeof sink) > 0) {
  }
}

std::int64_t SystemMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

timespec ToTimespec(std::int64_t ns) {
  // Keeps tv_nsec from going negative; 1'500'000'000 becomes 1 s and 500'000'000 ns.
  if (ns < 0) ns = 0;
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace doorkit::detail
