#include "platform/wake.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace doorkit::detail {

constinit volatile std::sig_atomic_t hangUpPending = 0;
constinit int wakeRead = -1;

namespace {

constinit int wakeWrite = -1;

}  // namespace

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
