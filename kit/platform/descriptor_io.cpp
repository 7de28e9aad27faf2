// The caller's link on a descriptor: reads that end at once on a hang-up,
// writes that give up on a dead link once the door is ending.
#include "platform/descriptor_io.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/wake.h"
#include "platform/state.h"

namespace doorkit::detail {

namespace {

// Once a hang-up is pending, output goes out without blocking and waits for
// the link at most this long in all; what a stalled or dead link has not
// taken by then is lost, and the ending goes on.
constexpr std::int64_t endingWriteNs = 20'000'000;
PlatformState::EndingOutput& ending = platform.endingOutput;

// "/proc/self/fd/N", made without the C library's formatting (which is not
// safe in a signal handler).
void ProcPath(int fd, char (&path)[32]) {
  const char prefix[] = "/proc/self/fd/";
  std::size_t n = 0;
  for (char c : prefix)
    if (c != '\0') path[n++] = c;
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0);
  while (count > 0) path[n++] = digits[--count];
  path[n] = '\0';
}

// Chooses where output goes once a hang-up is pending: a description of the
// link's file of its own, opened not to block, so that the one the door
// shares with the board keeps its flags. A socket is written with
// MSG_DONTWAIT instead, and files and devices that never block as they
// are. Safe in a signal handler.
void ChooseEndingOutput(int fd) {
  ending.of = fd;
  ending.fd = fd;
  ending.socket = ending.toggle = false;
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  if (S_ISSOCK(status.st_mode)) {
    ending.socket = true;
  } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    char path[32];
    ProcPath(fd, path);
    int own = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0)
      ending.fd = own;
    else if (errno == ENXIO && S_ISFIFO(status.st_mode))
      ending.fd = -1;  // nobody reads the pipe any more
    else
      ending.toggle = true;  // no /proc, or not allowed to open it
  }
}

long WriteOnce(int fd, const char* bytes, std::size_t count) {
  if (ending.socket) return send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!ending.toggle) return write(fd, bytes, count);
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  long n = write(fd, bytes, count);
  int error = errno;
  fcntl(fd, F_SETFL, flags);
  errno = error;
  return n;
}

// Output while the door is ending: never blocks, waits for the link at most
// endingWriteNs in all. Safe in a signal handler.
void WriteBeforeEnding(int fd, const char* bytes, std::size_t count) {
  if (ending.fd == -2 || ending.of != fd) ChooseEndingOutput(fd);
  if (ending.fd < 0) return;
  if (ending.deadlineNs < 0) ending.deadlineNs = SystemMonotonicNs() + endingWriteNs;
  while (count > 0) {
    long n = WriteOnce(ending.fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return;  // the link is gone
    std::int64_t left = ending.deadlineNs - SystemMonotonicNs();
    if (left <= 0) return;
    timespec timeout = ToTimespec(left);
    pollfd writable{ending.fd, POLLOUT, 0};
    ppoll(&writable, 1, &timeout, nullptr);
  }
}

// A standard descriptor the board left closed would be taken by the next
// descriptor opened (the wake pipe, a drop file), and the door would read
// its own pipe as keys or write its output into a file. A closed one is
// opened on /dev/null: a closed standard input then reads as ended, a
// closed output loses what is written to it.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null > fd) close(null);
  }
}

// Waits of a millisecond or less (the idle step of a key wait, a thousand
// times a second in every waiting door) leave the wake pipe out: a signal
// interrupts them anyway, one that comes just before is seen a millisecond
// later, and polling one descriptor instead of two makes a waiting door
// markedly cheaper. Longer waits need the pipe to end at once.
constexpr std::int64_t shortWaitNs = 1'000'000;

}  // namespace

void PrepareProcess() {
  // Before any descriptor of the kit's own.
  OpenStandardDescriptors();
  WakeStartUp();
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // A write to a closed link fails with EPIPE and is lost, and a write past
  // the file-size limit (standard output a file under ulimit -f) fails with
  // EFBIG: neither may kill the door.
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);
}

bool WriteLink(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (platform.wake.hangUpPending) {
      WriteBeforeEnding(fd, bytes, count);
      return true;
    }
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // A hang-up ends a write the caller does not take (see above); any
      // other signal lets it go on.
    } else if (n < 0 && errno == EAGAIN) {
      // The wake pipe ends the wait for a hang-up that came just before it.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {platform.wake.readEnd, POLLIN, 0}};
      poll(fds, platform.wake.readEnd >= 0 ? 2 : 1, -1);
    } else {
      return false;  // the link is gone: the output is lost
    }
  }
  return true;
}

long ReadLink(int fd, char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  if (platform.wake.hangUpPending) return 0;
  const bool shortWait = timeoutNs >= 0 && timeoutNs <= shortWaitNs;
  const int clockSet = shortWait ? -1 : ClockSetWatch();
  // The link, then what the wait also ends on: the door's own descriptor
  // (in every wait, so that a message ends the default mode's short ones
  // too), the wake pipe and the clock-set watch (in long ones).
  pollfd fds[4] = {{fd, POLLIN, 0}};
  nfds_t count = 1;
  int wake = -1, clock = -1;
  if (platform.wake.watch >= 0) fds[count++] = {platform.wake.watch, POLLIN, 0};  // its news is the door's to take
  if (platform.wake.readEnd >= 0 && !shortWait) {
    wake = static_cast<int>(count);
    fds[count++] = {platform.wake.readEnd, POLLIN, 0};
  }
  if (clockSet >= 0 && wake >= 0) {
    clock = static_cast<int>(count);
    fds[count++] = {clockSet, POLLIN, 0};
  }
  timespec timeout = ToTimespec(timeoutNs);
  int ready = ppoll(fds, count, timeoutNs < 0 ? nullptr : &timeout, nullptr);
  if (ready <= 0) return 0;  // timed out, or interrupted by a signal
  if (wake >= 0 && (fds[wake].revents & POLLIN)) DrainWake();
  if (clock >= 0 && (fds[clock].revents & POLLIN)) ClockSetSeen();
  short events = fds[0].revents;
  if (events & POLLNVAL) return -1;  // the descriptor is not open
  if (!(events & (POLLIN | POLLHUP | POLLERR))) return 0;
  ssize_t n = read(fd, buffer, capacity);
  if (n > 0) return n;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;  // end of file, or the link hung up (EIO, ECONNRESET)
}

}  // namespace doorkit::detail
