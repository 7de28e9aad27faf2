// The system's link: the caller on standard input and output, the
// terminal's modes and the signals the link needs.
#include "links/stdio_link.h"
#include "links/state.h"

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

#include "platform/descriptor_io.h"
#include "platform/in_use.h"
#include "platform/wake.h"

namespace doorkit::detail {

constinit LinkState links;

namespace {

constexpr int inputFd = 0;
constexpr int outputFd = 1;

using SavedMode = LinkState::SavedMode;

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

void OnResize(int) { links.resized = 1; }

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
    links.savedInput.fd = inputFd;
    links.savedInput.mode = input;
    links.savedInput.saved = 1;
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
    links.savedOutput.fd = outputFd;
    links.savedOutput.mode = output;
    links.savedOutput.saved = 1;
    termios mapped = output;
    mapped.c_oflag &= ~outputMappingsAgainstTheConsole;
    while (tcsetattr(outputFd, TCSANOW, &mapped) != 0 && errno == EINTR) {
    }
  }
}

void SetUpSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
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

// ---- The platform's operations ----

void WriteOutput(const char* bytes, std::size_t count) { WriteLink(outputFd, bytes, count); }

long ReadInput(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  return ReadLink(inputFd, buffer, capacity, timeoutNs);
}

bool ScreenSize(int& width, int& height) {
  if (links.resized) {
    links.resized = 0;
    winsize size{};
    if ((ioctl(outputFd, TIOCGWINSZ, &size) == 0 ||
         ioctl(inputFd, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
      links.columns = size.ws_col;
      links.rows = size.ws_row;
      links.sizeKnown = true;
    }
  }
  width = links.columns;
  height = links.rows;
  return links.sizeKnown;
}

void TerminalStartUp() {
  PrepareProcess();
  SetUpSignals();
  SetUpModes();
}

void TerminalRestore() {
  RestoreMode(links.savedOutput);
  RestoreMode(links.savedInput);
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
