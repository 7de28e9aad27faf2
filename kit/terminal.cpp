// The system's link: the caller on standard input and output, the
// terminal's modes and the signals the link needs.
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <span>

#include "platform_in_use.h"
#include "system_clock.h"
#include "system_wake.h"

namespace doorkit::detail {

namespace {

constexpr int inputFd = 0;
constexpr int outputFd = 1;

struct SavedMode {
  volatile sig_atomic_t saved = 0;
  int fd = -1;
  termios mode{};
};

SavedMode savedInput;
SavedMode savedOutput;

// Once a hang-up is pending, output goes out without blocking and waits for
// the link at most this long in all; what a stalled or dead link has not
// taken by then is lost, and the ending goes on.
constexpr std::int64_t endingWriteNs = 20'000'000;
std::int64_t endingDeadlineNs = -1;
// The descriptor that output goes to then (-2 until it is chosen, -1 when
// nothing can be written any more).
int endingFd = -2;
bool endingSocket = false;
bool endingToggle = false;  // the shared descriptor, set not to block per write

volatile sig_atomic_t resized = 1;
int columns = 80;
int rows = 24;
bool sizeKnown = false;  // the terminal has told its window size

// Signals whose default action ends the process; the terminal is put back
// before they do.
constexpr int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,
                                SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                                SIGPROF, SIGSYS};

void TerminalRestore();

void RestoreMode(SavedMode& saved) {
  if (!saved.saved) return;
  saved.saved = 0;
  while (tcsetattr(saved.fd, TCSANOW, &saved.mode) != 0 && errno == EINTR) {
  }
}

void OnFatalSignal(int signal) {
  TerminalRestore();
  // The handler was installed to run once: the default action follows.
  raise(signal);
}

void OnResize(int) { resized = 1; }

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Output processing stays as the board set it: its usual LF to CR LF
// mapping does what the console's own line ends do, so a door's printf
// lines start at column 1 too. Only mappings that would change what the
// console's bytes do are turned off: CR sent as LF, and small letters sent
// as capitals.
constexpr tcflag_t outputMappingsAgainstTheConsole = OCRNL | OLCUC;

void SetUpModes() {
  termios input{}, output{};
  bool inputTty = tcgetattr(inputFd, &input) == 0;
  bool outputTty = tcgetattr(outputFd, &output) == 0;
  bool shared = inputTty && outputTty && SameTerminal(inputFd, outputFd);

  if (inputTty) {
    savedInput.fd = inputFd;
    savedInput.mode = input;
    savedInput.saved = 1;
    termios raw = input;
    // Every byte the caller sends is a key: Enter stays CR, Ctrl-C and
    // Ctrl-S are keys rather than signals or flow control, and nothing is
    // echoed or held back for a whole line.
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                     IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (shared) raw.c_oflag &= ~outputMappingsAgainstTheConsole;
    while (tcsetattr(inputFd, TCSANOW, &raw) != 0 && errno == EINTR) {
    }
  }
  if (outputTty && !shared && (output.c_oflag & outputMappingsAgainstTheConsole) != 0) {
    savedOutput.fd = outputFd;
    savedOutput.mode = output;
    savedOutput.saved = 1;
    termios mapped = output;
    mapped.c_oflag &= ~outputMappingsAgainstTheConsole;
    while (tcsetattr(outputFd, TCSANOW, &mapped) != 0 && errno == EINTR) {
    }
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

void SetUpSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // A write to a closed link fails with EPIPE and is lost, and a write past
  // the file-size limit (standard output a file under ulimit -f) fails with
  // EFBIG: neither may kill the door.
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);

  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);

  // Only where nothing else has claimed the signal (a sanitizer runtime, say).
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal : fatalSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      sigaction(signal, &action, nullptr);
  }
}

// Chooses where output goes once a hang-up is pending: a description of
// standard output's file of its own, opened not to block, so that the one
// the door shares with the board keeps its flags. A socket is written with
// MSG_DONTWAIT instead, and files and devices that never block as they
// are. Safe in a signal handler.
void ChooseEndingOutput() {
  endingFd = outputFd;
  struct stat status;
  if (fstat(outputFd, &status) != 0) return;
  if (S_ISSOCK(status.st_mode)) {
    endingSocket = true;
  } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
      endingFd = fd;
    else if (errno == ENXIO && S_ISFIFO(status.st_mode))
      endingFd = -1;  // nobody reads the pipe any more
    else
      endingToggle = true;  // no /proc, or not allowed to open it
  }
}

long WriteOnce(int fd, const char* bytes, std::size_t count) {
  if (endingSocket) return send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!endingToggle) return write(fd, bytes, count);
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
void WriteBeforeEnding(const char* bytes, std::size_t count) {
  if (endingFd == -2) ChooseEndingOutput();
  if (endingFd < 0) return;
  if (endingDeadlineNs < 0) endingDeadlineNs = SystemMonotonicNs() + endingWriteNs;
  while (count > 0) {
    long n = WriteOnce(endingFd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return;  // the link is gone
    std::int64_t left = endingDeadlineNs - SystemMonotonicNs();
    if (left <= 0) return;
    timespec timeout = ToTimespec(left);
    pollfd writable{endingFd, POLLOUT, 0};
    ppoll(&writable, 1, &timeout, nullptr);
  }
}

// ---- The platform's operations ----

void WriteOutput(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (hangUpPending) {
      WriteBeforeEnding(bytes, count);
      return;
    }
    ssize_t n = write(outputFd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // A hang-up ends a write the caller does not take (see above); any
      // other signal lets it go on.
    } else if (n < 0 && errno == EAGAIN) {
      // The wake pipe ends the wait for a hang-up that came just before it.
      pollfd fds[2] = {{outputFd, POLLOUT, 0}, {wakeRead, POLLIN, 0}};
      poll(fds, wakeRead >= 0 ? 2 : 1, -1);
    } else {
      return;  // the link is gone: the output is lost
    }
  }
}

// Waits of a millisecond or less (the idle step of a key wait, a thousand
// times a second in every waiting door) leave the wake pipe out: a signal
// interrupts them anyway, one that comes just before is seen a millisecond
// later, and polling one descriptor instead of two makes a waiting door
// markedly cheaper. Longer waits need the pipe to end at once.
constexpr std::int64_t shortWaitNs = 1'000'000;

long ReadInput(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  if (hangUpPending) return 0;
  const bool shortWait = timeoutNs >= 0 && timeoutNs <= shortWaitNs;
  const int clockSet = shortWait ? -1 : ClockSetWatch();
  pollfd fds[3] = {{inputFd, POLLIN, 0}, {wakeRead, POLLIN, 0}, {clockSet, POLLIN, 0}};
  nfds_t count = 1;
  if (wakeRead >= 0 && !shortWait) count = clockSet >= 0 ? 3 : 2;
  timespec timeout = ToTimespec(timeoutNs);
  int ready = ppoll(fds, count, timeoutNs < 0 ? nullptr : &timeout, nullptr);
  if (ready <= 0) return 0;  // timed out, or interrupted by a signal
  if (count >= 2 && (fds[1].revents & POLLIN)) DrainWake();
  if (count == 3 && (fds[2].revents & POLLIN)) ClockSetSeen();
  short events = fds[0].revents;
  if (events & POLLNVAL) return -1;  // standard input is not open
  if (!(events & (POLLIN | POLLHUP | POLLERR))) return 0;
  ssize_t n = read(inputFd, buffer, capacity);
  if (n > 0) return n;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;  // end of file, or the link hung up (EIO)
}

bool ScreenSize(int& width, int& height) {
  if (resized) {
    resized = 0;
    winsize size{};
    if ((ioctl(outputFd, TIOCGWINSZ, &size) == 0 ||
         ioctl(inputFd, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
      sizeKnown = true;
    }
  }
  width = columns;
  height = rows;
  return sizeKnown;
}

void TerminalStartUp() {
  // Before any descriptor of the kit's own.
  OpenStandardDescriptors();
  WakeStartUp();
  SetUpSignals();
  SetUpModes();
}

void TerminalRestore() {
  RestoreMode(savedOutput);
  RestoreMode(savedInput);
}

}  // namespace

std::span<const int> TerminalFatalSignals() { return fatalSignals; }

constinit const LinkPlatform systemLink = {
    .startUp = TerminalStartUp,
    .restore = TerminalRestore,
    .writeOutput = WriteOutput,
    .readInput = ReadInput,
    .screenSize = ScreenSize,
    .noteHangUp = WakeForHangUp,
};

}  // namespace doorkit::detail
