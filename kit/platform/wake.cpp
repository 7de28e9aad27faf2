#include "platform/wake.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace doorkit::detail {

constinit volatile std::sig_atomic_t hangUpPending = 0;
constinit int wakeRead = -1;
constinit int watchRead = -1;

namespace {

constinit int wakeWrite = -1;

// -2 until the first long wait asks for it, so that start-up does not pay
// for it; -1 when the system has none.
int clockSet = -2;

// Arms the watch (again, after it has fired): a timer of the time of day
// that would expire only in the far future, cancelled by any setting of the
// clock.
void ArmClockSet() {
  if (clockSet < 0) return;
  itimerspec far{};
  far.it_value.tv_sec = 0x7fffffff;
  if (timerfd_settime(clockSet, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0 &&
      errno != ECANCELED) {
    close(clockSet);
    clockSet = -1;
  }
}

}  // namespace

int ClockSetWatch() {
  if (clockSet == -2) {
    const int watch = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    clockSet = watch >= 0 ? AboveStandard(watch) : -1;
    ArmClockSet();
  }
  return clockSet;
}

void ClockSetSeen() {
  std::uint64_t expired;
  ssize_t ignored = read(clockSet, &expired, sizeof expired);  // ECANCELED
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
  if (wakeRead >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = AboveStandard(fds[0]);
    wakeWrite = AboveStandard(fds[1]);
  }
}

void WakeForHangUp() {
  hangUpPending = 1;
  if (wakeWrite < 0) return;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(wakeWrite, &byte, 1);
  (void)ignored;
  errno = saved;
}

void DrainWake() {
  char sink[64];
  while (read(wakeRead, sink, sizeof sink) > 0) {
  }
}

std::int64_t SystemMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

timespec ToTimespec(std::int64_t ns) {
  if (ns < 0) ns = 0;
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace doorkit::detail
