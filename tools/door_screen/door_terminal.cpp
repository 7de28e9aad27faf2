/*
 * Starts a door process on a pseudo-terminal, pipes or a socket, feeds what it writes to a
 * libvterm screen, and reports that screen, the sent bytes and how the process ended. Nothing is
 * read in the background: output moves only while a call such as WaitForText, Settle or
 * WaitForExit runs Pump, which polls, lets ReadAvailable drain the link and the error pipe, sends
 * delayed answers and checks for the door's end. Input takes the other way, through Send and
 * WriteRaw. While libvterm parses output it may call back into Answer, so reading can itself cause
 * writing. Reap collects the process once and keeps its status for later calls.
 */
#include "door_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>

#include "door_spawn.h"

namespace {

double Now() {
  // The monotonic clock keeps deadlines and durations right when the system's time of day is
  // changed.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The PC attribute a libvterm cell is shown in (bold read as bright).
int PcAttr(const VTermScreenCell& cell);

// ANSI colour order to the PC attribute order, both ways.
constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes one code point and adds one to four bytes. U+00E9 goes the two-byte way: 0xC0 | 3 and 0x80
// | 0x29 give C3 A9.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes 0x80 to 0xFF of code page 437, as a PC shows them, in UTF-8.
constexpr std::string_view cp437HighHalf =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The UTF-8 of each high byte, found once.
const std::vector<std::string>& Cp437Characters() {
  static const std::vector<std::string> characters = Utf8Characters(cp437HighHalf);
  return characters;
}

// What the terminal sends back of itself (a cursor position report) goes
// to the door as the caller's input.
void AnswerOf(const char* bytes, std::size_t length, void* user) {
  static_cast<DoorTerminal*>(user)->Answer(std::string_view(bytes, length));
}

}  // namespace

std::vector<std::string> Utf8Characters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length (0xE2 means three bytes), so the text must be
    // well-formed UTF-8. A stray continuation byte counts as a character of its own, and substr
    // cuts a sequence that runs past the end.
    const std::size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.emplace_back(text.substr(i, n));
    i += n;
  }
  return characters;
}

namespace {

// A listening socket on loopback (TCP) or at `path` (Unix): its descriptor,
// with the address a door connects to in `where`.
int Listen(bool unixSocket, const std::string& path, std::string& where) {
  int fd;
  if (unixSocket) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so the path in it ends with a null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A socket file left at this path would make bind fail.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    where = path;
  } else {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    socklen_t length = sizeof address;
    // The port was left 0, so the kernel chose a free one at bind; it has to be read back before a
    // door can be told of it.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  if (listen(fd, 1) != 0) std::abort();
  return fd;
}

// The connection that comes to `listener` within `seconds`, or -1.
int AcceptWithin(int listener, double seconds) {
  pollfd ready{listener, POLLIN, 0};
  // poll gives 0 when the time runs out and -1 on an error; both count as no connection.
  if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A telnet client's window size (NAWS): IAC SB NAWS, the columns and rows
// in two bytes each (0xFF doubled), IAC SE.
std::string Naws(int columns, int rows) {
  std::string naws = "\xFF\xFA\x1F";
  for (const int value : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
    naws += static_cast<char>(value);
    // A width of 255 goes out as 00 FF FF, since a single FF would be read as the start of a
    // command. 80 by 24 needs no doubling: 00 50 00 18.
    if (value == 0xFF) naws += static_cast<char>(value);
  }
  return naws + "\xFF\xF0";
}

}  // namespace

// The door on a socket: inherited (a TCP connection over loopback, as a
// board's own with its caller), or one it makes back to the harness.
void DoorTerminal::StartOnSocket(DoorProcess& door, const DoorOptions& options) {
  onSocket = true;
  const std::string& link = options.link;
  const bool inherited = link == "socket" || link == "telnet";
  std::string where;
  const std::string unixPath = options.workDir + "/board.sock";
  const int listener = Listen(link == "unix", unixPath, where);
  std::string variable = "DOORKIT_LINK=" + link;
  if (inherited) {
    // The board's end and the caller's: one TCP connection.
    const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The kernel completes the connection into the listener's backlog, so connect returns before
    // anything has accepted it, and one thread can play both ends.
    if (connect(caller, reinterpret_cast<sockaddr*>(&address), length) != 0) std::abort();
    const int board = AcceptWithin(listener, 10);
    if (board < 0) std::abort();
    door.passed = board;
    door.passedAs = options.linkFd;
    if (!options.linkFromDropFile) {
      variable += ':';
      variable += std::to_string(options.linkFd);
    }
    if (!options.noLinkVariable) door.environment.push_back(variable);
    if (!options.outputFile.empty()) door.output = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    pid = StartDoor(door);
    if (door.output >= 0) close(door.output);
    // With this copy closed, the harness no longer holds the board's end open, so the caller's end
    // can see the connection close when the door ends.
    if (options.keepBoardsSocket)
      boardSocket = board;
    else
      close(board);
    // A socket carries both directions, so both members hold one descriptor.
    master = input = caller;
  } else {
    variable += ':';
    variable += where;
    if (options.portInCommand) {
      const std::string port = where.substr(where.rfind(':') + 1);
      // Replaces each "{port}" in each word, a word holding several included. The loop ends
      // because the port put in does not contain the pattern.
      for (std::string& word : door.command)
        for (std::size_t at; (at = word.find("{port}")) != std::string::npos;) word.replace(at, 6, port);
    } else {
      door.environment.push_back(variable);
    }
    pid = StartDoor(door);
    // When no connection comes in 30 seconds both are -1. ReadAvailable checks for that, and poll
    // passes over a negative descriptor.
    master = input = AcceptWithin(listener, 30);
  }
  close(listener);
  if (link == "unix") unlink(unixPath.c_str());
}

DoorTerminal::DoorTerminal(const DoorOptions& options)
    : pipes(options.pipes),
      boardAddsCr(options.boardAddsCr),
      inputPipe(options.inputPipe),
      cp437(options.cp437),
      answer(options.answer),
      answerDelay(options.answerDelay),
      answersAsCTerm(options.answersAsCTerm) {
  vt = vterm_new(options.rows, options.columns);
  // The emulator is always fed UTF-8; for a CP437 caller ReadAvailable converts the bytes first.
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, AnswerOf, this);
  screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // Bold is read as bright by CellAttr, and libvterm's own bold-as-bright
  // is left off: it keeps a colour bright after bold is turned off again.
  state = vterm_obtain_state(vt);

  // The door's standard error has a pipe of its own, so diagnostics do not mix with the screen.
  int errorPipe[2];
  if (pipe(errorPipe) != 0) std::abort();
  errors = errorPipe[0];

  DoorProcess door;
  door.command = options.command;
  door.workDir = options.workDir;
  door.environment = options.environment;
  door.asNobody = options.asNobody;
  door.wrapped = options.wrapped;
  door.signalsBlocked = options.signalsBlocked;
  door.errors = errorPipe[1];
  // These are the sizes the link tells the door. The emulator was made with options.rows and
  // options.columns, so the two may differ.
  rows = options.reportedRows > 0 ? options.reportedRows : options.rows;
  columns = options.reportedColumns > 0 ? options.reportedColumns : options.columns;
  telnetClient = options.link == "telnet" || options.link == "stdio-telnet";
  // "stdio-telnet" is left out here because it runs on the pseudo-terminal below, with telnet in
  // its bytes.
  if (!options.link.empty() && options.link != "stdio-telnet") {
    StartOnSocket(door, options);
  } else if (pipes) {
    int toDoor[2], fromDoor[2];
    if (pipe(toDoor) != 0 || pipe(fromDoor) != 0) std::abort();
    door.input = toDoor[0];
    door.output = fromDoor[1];
    pid = StartDoor(door);
    // The door's ends are closed on this side; a writing end kept open here would hide the end of
    // the door's output.
    close(toDoor[0]);
    close(fromDoor[1]);
    input = toDoor[1];
    master = fromDoor[0];
  } else {
    PtyPair pty = OpenPty(rows, columns);
    master = pty.master;
    slave = pty.slave;
    if (options.boardModes) {
      termios modes{};
      tcgetattr(slave, &modes);
      options.boardModes(modes);
      tcsetattr(slave, TCSANOW, &modes);
    }
    // Taken after the board's own changes and before the door starts, so a later comparison shows
    // only what changed since.
    tcgetattr(slave, &before);
    int toDoor[2] = {-1, -1};
    if (inputPipe && pipe(toDoor) != 0) std::abort();
    door.input = inputPipe ? toDoor[0] : slave;
    door.output = slave;
    door.controllingTerminal = slave;
    if (options.link == "stdio-telnet") door.environment.push_back("DOORKIT_LINK=stdio-telnet");
    int board = -1;
    if (options.socketToo) {
      std::string where;
      const int listener = Listen(false, "", where);
      callerSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      socklen_t length = sizeof address;
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
      if (connect(callerSocket, reinterpret_cast<sockaddr*>(&address), length) != 0) std::abort();
      board = AcceptWithin(listener, 10);
      if (board < 0) std::abort();
      close(listener);
      door.passed = board;
      door.passedAs = options.linkFd;
    }
    pid = StartDoor(door);
    if (board >= 0) close(board);
    input = master;
    if (inputPipe) {
      close(toDoor[0]);
      input = toDoor[1];
    }
  }
  // Only with this writing end closed can the error pipe come to its end when the door goes.
  close(errorPipe[1]);
  // ReadAvailable reads until nothing is left, which on a blocking descriptor would hang while the
  // door is quiet.
  NonBlocking(master);
  NonBlocking(errors);
  // For a door that connects back, this comes after its connection was accepted, so the time it
  // took to connect is not in SecondsToExit.
  startTime = Now();
}

DoorTerminal::~DoorTerminal() {
  // Once the door has been reaped its process id may belong to another process, so it must not be
  // signalled again.
  if (!exited && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int fd : {master, slave, errors, boardSocket, callerSocket}) {
    if (fd >= 0) close(fd);
  }
  // Only a separate input pipe is closed here. On a plain pseudo-terminal input is the same
  // descriptor as master, which the loop above has closed.
  if ((pipes || inputPipe) && input >= 0) close(input);
  vterm_free(vt);
}

std::string DoorTerminal::EndAsABoardDoes() {
  if (Reap()) return "";
  for (const auto& [signal, name] : {std::pair{SIGHUP, "SIGHUP"}, std::pair{SIGTERM, "SIGTERM"}}) {
    Signal(signal);
    // WaitForExit keeps reading while it waits, so a door held up by a full link can write its
    // last output and end.
    if (WaitForExit(1)) return name;
  }
  Signal(SIGKILL);
  WaitForExit(5);
  return "SIGKILL";
}

void DoorTerminal::Send(std::string_view keys) {
  if (!telnetClient) {
    WriteRaw(keys);
    return;
  }
  // As a telnet client sends them: 0xFF doubled, Enter as CR NUL.
  std::string sent;
  for (char c : keys) {
    sent += c;
    if (static_cast<unsigned char>(c) == 0xFF) sent += c;
    if (c == '\r') sent += '\0';
  }
  WriteRaw(sent);
}

void DoorTerminal::WriteRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    // A pseudo-terminal's or socket's descriptor is non-blocking, so a full link gives EAGAIN.
    // Pump then reads the door's output, without which both sides could wait on each other for
    // good. On another error the rest of the bytes is dropped without a report.
    ssize_t n = write(input, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      Pump(0.001, false);
    } else {
      return;
    }
  }
}

void DoorTerminal::Answer(std::string_view bytes) {
  std::string own(bytes);
  // Only a reply of the form ESC [ ? ... c is replaced; a cursor position report passes unchanged.
  // The replacement comes before the answer function, which therefore sees the CTerm form.
  if (answersAsCTerm && own.starts_with("\x1b[?") && own.ends_with("c"))
    own = "\x1b[=67;84;101;114;109;1;332c";
  const std::string sent = answer ? answer(own) : own;
  // The delay is the same for each answer, so answersDue stays in order of time and Pump need look
  // only at its front.
  if (answerDelay <= 0)
    Send(sent);
  else
    answersDue.emplace_back(Now() + answerDelay, sent);
}

bool DoorTerminal::ReadAvailable() {
  bool any = false;
  char buffer[65536];
  for (;;) {
    ssize_t n = master >= 0 ? read(master, buffer, sizeof buffer) : -1;
    // The end of the output, an empty non-blocking link and a read error all stop the loop; none
    // is reported.
    if (n <= 0) break;
    // raw keeps the bytes as they came, before any CR is added, telnet is taken out or CP437 is
    // converted.
    raw.append(buffer, static_cast<std::size_t>(n));
    std::string relayed;
    if (boardAddsCr) {
      for (ssize_t i = 0; i < n; ++i) {
        // A CR LF that has already been through the pseudo-terminal becomes CR CR LF here, just as
        // the caller would get it.
        if (buffer[i] == '\n') relayed += '\r';
        relayed += buffer[i];
      }
    }
    if (boardAddsCr) {
      vterm_input_write(vt, relayed.data(), relayed.size());
      any = true;
      continue;
    }
    if (telnetClient) {
      const std::string data = FromTelnet(buffer, static_cast<std::size_t>(n));
      // The result fits in the buffer because FromTelnet only removes bytes. Its state lives in
      // members, so a command split over two reads is still recognised.
      std::memcpy(buffer, data.data(), data.size());
      n = static_cast<ssize_t>(data.size());
    }
    if (!cp437) {
      vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
    } else {
      // ASCII and control bytes pass as they are; a high byte is looked up from 0x80, so 0x82
      // takes entry 2, "é".
      std::string shown;
      for (ssize_t i = 0; i < n; ++i) {
        const unsigned char byte = static_cast<unsigned char>(buffer[i]);
        if (byte < 0x80)
          shown += static_cast<char>(byte);
        else
          shown += Cp437Characters()[byte - 0x80];
      }
      vterm_input_write(vt, shown.data(), shown.size());
    }
    any = true;
  }
  for (;;) {
    ssize_t n = read(errors, buffer, sizeof buffer);
    if (n <= 0) break;
    diagnostics.append(buffer, static_cast<std::size_t>(n));
  }
  // Tells of output on the link only; error text read above does not count.
  return any;
}

void DoorTerminal::Pump(double seconds, bool untilExit) {
  const double deadline = Now() + seconds;
  do {
    pollfd fds[2] = {{master, POLLIN, 0}, {errors, POLLIN, 0}};
    double left = deadline - Now();
    // Waits of at most a millisecond, since neither a delayed answer falling due nor the door's
    // end is sure to wake poll.
    int wait = left <= 0 ? 0 : 1;
    poll(fds, 2, wait);
    ReadAvailable();
    while (!answersDue.empty() && answersDue.front().first <= Now()) {
      const std::string due = answersDue.front().second;
      // Taken off before Send, because a full link makes WriteRaw call Pump again, which would
      // otherwise send the same answer twice.
      answersDue.erase(answersDue.begin());
      Send(due);
    }
    // The second read picks up what the door wrote between the read above and its end.
    if (!exited && Reap()) ReadAvailable();
    if (untilExit && exited) return;
  } while (Now() < deadline);
}

std::string DoorTerminal::FromTelnet(const char* bytes, std::size_t count) {
  constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  constexpr unsigned char optEcho = 1, optSga = 3, optBinary = 0, optNaws = 31;
  std::string data, answers;
  auto answer = [&](unsigned char verb, unsigned char option) {
    answers += static_cast<char>(IAC);
    answers += static_cast<char>(verb);
    answers += static_cast<char>(option);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Records whole commands, from their first IAC to their last byte. A doubled IAC is recorded
    // too, though it also yields a data byte.
    if (telnetState != 0 || c == IAC) telnetFromDoor += static_cast<char>(c);
    switch (telnetState) {
      case 0:
        if (c == IAC)
          telnetState = 1;
        else
          data += static_cast<char>(c);
        break;
      case 1:
        if (c == IAC) {
          data += static_cast<char>(c);
          telnetState = 0;
        } else if (c >= WILL && c <= DONT) {
          telnetVerb = c;
          telnetState = 2;
        } else {
          // SB opens a subnegotiation; other commands here have no option byte and are complete.
          telnetState = c == SB ? 3 : 0;
        }
        break;
      case 2: {
        telnetState = 0;
        // The client does SGA, BINARY and NAWS, and lets the door echo, do
        // SGA and send binary; it refuses the rest, and answers each
        // request once.
        const bool door = telnetVerb == WILL || telnetVerb == WONT;
        // WILL and WONT speak of what the door does, DO and DONT of what the client does, and each
        // side has its own list. DO 31 therefore gets WILL 31 followed by the window size.
        const bool wanted = door ? (c == optEcho || c == optSga || c == optBinary) : (c == optSga || c == optBinary || c == optNaws);
        const bool on = telnetVerb == WILL || telnetVerb == DO;
        // Without the agreed check, two sides confirming each other's confirmations could go on
        // without end.
        if (on && wanted && !agreed[door][c]) {
          agreed[door][c] = true;
          answer(door ? DO : WILL, c);
          if (!door && c == optNaws) answers += Naws(columns, rows);
        } else if (on && !wanted) {
          answer(door ? DONT : WONT, c);
        } else if (!on && agreed[door][c]) {
          // A withdrawal is noted without an answer, so a later request for the same option is
          // answered afresh.
          agreed[door][c] = false;
        }
        break;
      }
      case 3:
        if (c == IAC) telnetState = 4;
        break;
      default:
        // IAC SE ends the subnegotiation. Another byte after IAC, such as a doubled IAC, belongs
        // to its contents, which are skipped.
        telnetState = c == SE ? 0 : 3;
        break;
    }
  }
  // A board stops passing the caller's bytes on once the door has ended
  // (a pty then in its own modes again would echo them).
  if (!answers.empty() && !Reap()) WriteRaw(answers);
  return data;
}

bool DoorTerminal::Reap() {
  if (exited) return true;
  int status = 0;
  rusage usage{};
  // WNOHANG makes this return at once, with 0 while the door runs. The kernel gives the status out
  // only once, hence the early return on exited above.
  if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
  exited = true;
  cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  maxResidentKb = usage.ru_maxrss;
  // This is when the end was noticed, so a caller that reaps late gets a longer time.
  exitSeconds = Now() - startTime;
  // Only one of the two is set: an exit leaves termSignal at 0, a signal leaves exitStatus at -1.
  if (WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) termSignal = WTERMSIG(status);
  return true;
}

bool DoorTerminal::WaitForExitUnread(double seconds) {
  const double deadline = Now() + seconds;
  while (!Reap() && Now() < deadline) {
    timespec pause{0, 500'000};
    nanosleep(&pause, nullptr);
  }
  // The output is read only now, so a door that needs its reader to make room will run into the
  // deadline instead.
  if (exited) ReadAvailable();
  return exited;
}

bool DoorTerminal::WaitUntil(const std::function<bool()>& ready, double seconds) {
  const double deadline = Now() + seconds;
  // What has come is always read once, however short the wait.
  for (;;) {
    if (ready()) return true;
    Pump(0.002, false);
    if (exited) ReadAvailable();
    // ready is asked once more after the last read, so text that came with the door's end still
    // counts.
    if (exited || Now() >= deadline) return ready();
  }
}

bool DoorTerminal::WaitForText(std::string_view text, double seconds) {
  // The screen is searched as rows joined by line breaks, so words wrapped onto a second row match
  // only with the break in the text.
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, seconds);
}

bool DoorTerminal::WaitForExit(double seconds) {
  Pump(seconds, true);
  // A pseudo-terminal passes the door's last bytes on to the master side
  // a moment after the door wrote them, perhaps after its end: they are
  // read until the link has been quiet for 20 ms.
  if (exited && master >= 0) {
    for (;;) {
      pollfd ready{master, POLLIN, 0};
      // Stops after 20 ms without an event, or when poll reports a hang-up but no more bytes can
      // be read.
      if (poll(&ready, 1, 20) <= 0 || !ReadAvailable()) break;
    }
  }
  return exited;
}

void DoorTerminal::Settle(double seconds) { Pump(seconds, false); }

double DoorTerminal::SecondsSinceStart() const { return Now() - startTime; }

void DoorTerminal::Signal(int signal) { kill(pid, signal); }

void DoorTerminal::Resize(int newRows, int newColumns, int reportedRows, int reportedColumns) {
  // The emulator takes the new size, while the link is told the reported one. Over pipes, or a
  // socket without telnet, the door gets no word of the change.
  vterm_set_size(vt, newRows, newColumns);
  rows = reportedRows > 0 ? reportedRows : newRows;
  columns = reportedColumns > 0 ? reportedColumns : newColumns;
  if (telnetClient) {
    WriteRaw(Naws(columns, rows));
  } else if (OnPty()) {
    // The kernel sends the door SIGWINCH.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
}

void DoorTerminal::CloseLink() {
  // Over pipes only the door's input ends; its output can still be read. Closing a
  // pseudo-terminal's master instead hangs up the terminal, and the door's session gets SIGHUP.
  if (pipes && !onSocket) {
    CloseInput();
    return;
  }
  close(master);
  master = -1;
  input = -1;
}

void DoorTerminal::CloseOutput() {
  if (pipes && master >= 0) {
    close(master);
    master = -1;
  }
}

void DoorTerminal::CloseInput() {
  // The door can still read what is already in the pipe before it sees the end of input. The -1
  // keeps the destructor from closing the descriptor again.
  if ((pipes || inputPipe) && input >= 0) {
    close(input);
    input = -1;
  }
}

doorkit::test::CallerScreen DoorTerminal::Snapshot() const {
  doorkit::test::CallerScreen shown;
  vterm_get_size(vt, &shown.rows, &shown.columns);
  shown.cursorX = CursorX();
  shown.cursorY = CursorY();
  for (int row = 1; row <= shown.rows; ++row) {
    std::string text;
    std::vector<std::uint8_t> attrs;
    for (int column = 1; column <= shown.columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
      // An empty cell holds 0 and becomes a space, which keeps the text in step with the columns.
      // Only a cell's first code point is taken, so combining marks are left out.
      AppendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
      attrs.push_back(static_cast<std::uint8_t>(PcAttr(cell)));
    }
    shown.text.push_back(text);
    shown.attr.push_back(attrs);
  }
  return shown;
}

doorkit::test::CallerScreen DoorTerminal::AsCTermShowsIt() const {
  int rows = 0, columns = 0;
  vterm_get_size(vt, &rows, &columns);
  // Draws raw from its first byte on each call, at the terminal's present size, even what came
  // before a Resize.
  doorkit::test::CallerScreen shown = doorkit::test::DrawScreen(
      raw, {.columns = columns, .rows = rows, .terminal = doorkit::test::Terminal::cterm});
  for (std::string& text : shown.text) {
    std::string utf8;
    for (char c : text) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x80)
        utf8 += c;
      else
        utf8 += Cp437Characters()[byte - 0x80];
    }
    text = utf8;
  }
  return shown;
}

int DoorTerminal::CellAttr(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return PcAttr(cell);
}

namespace {

int PcAttr(const VTermScreenCell& cell) {
  // Default colours are not indexed in libvterm, so they keep these values: light grey on black.
  int fg = 7, bg = 0;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    int index = cell.fg.indexed.idx;
    // ANSI colour 1, red, becomes 4, and its bright form 9 becomes 12.
    fg = ansiToPc[index & 7] | (index >= 8 && index < 16 ? 8 : 0);
  }
  if (cell.attrs.bold) fg |= 8;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) bg = ansiToPc[cell.bg.indexed.idx & 7];
  // Bold ANSI yellow on blue gives 6 | 8 = 14 in front and 1 behind, so 0x1E. The background has
  // three bits because bit 7 means blink.
  return fg | (bg << 4) | (cell.attrs.blink ? 0x80 : 0);
}

}  // namespace

int DoorTerminal::CursorX() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state, &pos);
  return pos.col + 1;
}

int DoorTerminal::CursorY() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state, &pos);
  return pos.row + 1;
}

std::string DoorTerminal::Sent() const {
  if (pipes || onSocket) return raw;
  std::string sent;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // "a\r\r\nb\r\n" gives "a\r\nb\r\n": the first CR of three bytes is dropped, while a plain CR
    // LF stays, as it may have been a bare LF from the door.
    if (raw.compare(i, 3, "\r\r\n") == 0) continue;  // the next two bytes are kept
    sent += raw[i];
  }
  return sent;
}

// These bytes reach the emulator only, not raw, so Sent and AsCTermShowsIt do not include them.
void DoorTerminal::Render(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

termios DoorTerminal::ModesNow() const {
  termios now{};
  // Without a pseudo-terminal there is no slave, and the result is all zeros.
  if (slave >= 0) tcgetattr(slave, &now);
  return now;
}

bool SameModes(const termios& a, const termios& b) {
  // Compares field by field, so padding bytes in the structure cannot make equal modes look
  // different.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeModes(const termios& m) {
  char text[160];
  // The flags are in octal, the base in which termios constants are usually written.
  std::snprintf(text, sizeof text, "iflag=%o oflag=%o cflag=%o lflag=%o vmin=%d vtime=%d",
                m.c_iflag, m.c_oflag, m.c_cflag, m.c_lflag, m.c_cc[VMIN], m.c_cc[VTIME]);
  return text;
}

