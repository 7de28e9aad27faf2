// A door run as a board runs it, seen as the caller sees it: the harness
// of door_screen and of the end-to-end tests.
//
// The door starts on a pseudo-terminal left in the kernel's cooked default
// (or on pipes), and everything it writes is rendered by libvterm, a real
// terminal emulator, so that tests check screen text, colours, the cursor,
// the exit status and the terminal modes the door leaves behind.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door_spawn.h"

#include <doorkit/testing.h>

struct VTerm;
struct VTermScreen;
struct VTermState;

// The characters of UTF-8 `text`, one string each (a row's text holds one
// per cell).
std::vector<std::string> Utf8Characters(std::string_view text);

struct DoorOptions {
  std::vector<std::string> command;  // program and arguments
  std::string workDir;
  bool pipes = false;  // standard input and output as pipes, not a terminal
  bool inputPipe = false;  // standard input a pipe, standard output the pty
  int rows = 24;
  int columns = 80;
  // The window size the link tells the door (the pty's, or the telnet
  // client's NAWS), where it is not the terminal's own (0: the same): a
  // client that reports what it likes.
  int reportedRows = 0;
  int reportedColumns = 0;
  // SIGHUP and SIGTERM blocked as the door starts (DoorProcess).
  bool signalsBlocked = false;
  std::vector<std::string> environment;  // NAME=value, added to the test's own
  bool asNobody = false;  // as root: run the door as user nobody
  bool wrapped = true;    // DOOR_WRAPPER, when set, runs it under a tool
  // The caller's terminal reads the door's bytes as CP437, as SyncTERM
  // does, instead of as UTF-8. Either way it answers a request for the
  // cursor's position, as terminals do.
  bool cp437 = false;
  // What the terminal sends instead of its answer (a report of another
  // form, keys around it), and how long after the request: a slow link.
  std::function<std::string(std::string_view answer)> answer;
  double answerDelay = 0;
  // The terminal answers a request for its attributes as SyncTERM's CTerm
  // 1.332 does ("ESC [=67;84;101;114;109;1;332c"), not as libvterm does;
  // the screen is still libvterm's.
  bool answersAsCTerm = false;
  // The caller's link, as DOORKIT_LINK names it (the harness sets it):
  //   ""             the pty, or pipes, as above
  //   "socket", "telnet"  a TCP connection the door inherits as descriptor
  //                  linkFd (DOORKIT_LINK "socket:N" or "telnet:N", or
  //                  without the number when linkFromDropFile is set: the
  //                  drop file then names it)
  //   "connect", "unix"  a connection the door makes to the harness
  //   "stdio-telnet" the pty, carrying telnet
  // Where the kit speaks telnet, the harness is the caller's telnet client:
  // it agrees to echo, go-ahead suppressed and binary, tells its window
  // size, refuses the rest, and sends Enter as CR NUL and 0xFF doubled.
  std::string link;
  int linkFd = 5;
  bool linkFromDropFile = false;
  // The inherited socket is named by the drop file alone: no DOORKIT_LINK
  // at all (a BBSDEV.DRP that states it).
  bool noLinkVariable = false;
  // On an inherited socket: the door's standard output goes to this file,
  // as a board's log (empty: /dev/null), and the board keeps its end of the
  // socket, to go on with the caller after the door (BoardsSocket).
  std::string outputFile;
  bool keepBoardsSocket = false;
  // On the pty: the caller's socket is inherited too, as descriptor linkFd,
  // with no DOORKIT_LINK (a board that relays the caller to a pty and
  // passes its socket all the same). Its caller's end: CallersSocket.
  bool socketToo = false;
  // The pty's modes as the board sets them before the door starts (WWIV's
  // are not the system's defaults); none: the system's.
  std::function<void(termios&)> boardModes;
  // The board turns every LF the door sends into CR LF on its way to the
  // caller (WWIV's STDIO pump does, after the pty's own mapping).
  bool boardAddsCr = false;
  // A connection back to the harness ("connect") whose port the command
  // gets where "{port}" stands in it, not in DOORKIT_LINK (a start script
  // sets the link from its argument).
  bool portInCommand = false;
};

class DoorTerminal {
 public:
  explicit DoorTerminal(const DoorOptions& options);
  ~DoorTerminal();
  DoorTerminal(const DoorTerminal&) = delete;
  DoorTerminal& operator=(const DoorTerminal&) = delete;

  // Keys from the caller (as its telnet client sends them, where it
  // speaks telnet).
  void Send(std::string_view bytes);
  // Bytes onto the link as they are (telnet commands of a test's own).
  void WriteTelnet(std::string_view bytes) { WriteRaw(bytes); }
  // Renders what has arrived; waits until the screen shows `text` somewhere.
  bool WaitForText(std::string_view text, double seconds = 10);
  // Waits until `ready` holds for what the screen shows.
  bool WaitUntil(const std::function<bool()>& ready, double seconds = 10);
  // Waits for the door to end, rendering its output.
  bool WaitForExit(double seconds = 10);
  // Waits for the door to end without reading anything it writes, as a
  // caller who has stopped reading would; what it wrote is rendered after.
  bool WaitForExitUnread(double seconds = 10);
  // Renders for a while (to see that nothing more comes).
  void Settle(double seconds);

  // Notes the door's end if it has come, without reading what it wrote;
  // true when it has.
  bool Reap();
  bool Exited() const { return exited; }
  int ExitStatus() const { return exitStatus; }  // -1 unless it exited
  int TermSignal() const { return termSignal; }  // 0 unless a signal ended it
  double SecondsToExit() const { return exitSeconds; }
  double SecondsSinceStart() const;
  // CPU time the door used, user and system, once it has ended.
  double CpuSeconds() const { return cpuSeconds; }

  void Signal(int signal);
  // Ends a door that is still running as a board does when its caller is
  // gone: SIGHUP, a second to end, SIGTERM, a second more, then SIGKILL.
  // Which it took ("SIGHUP", "SIGTERM", "SIGKILL"); "" when the door had
  // ended already.
  std::string EndAsABoardDoes();
  // The caller's window takes a new size: the terminal's, and what the
  // link tells the door (the pty's size, which sends SIGWINCH, or a telnet
  // client's NAWS); `reported` sizes of 0 are the terminal's own.
  void Resize(int rows, int columns, int reportedRows = 0, int reportedColumns = 0);
  // The door's peak resident memory, in KiB, once it has ended.
  long MaxResidentKb() const { return maxResidentKb; }
  // The board's side of the link goes away: the pty's master or the pipe
  // to the door's standard input is closed.
  void CloseLink();
  void CloseInput();
  // Pipe mode: nobody reads the door's standard output any more.
  void CloseOutput();

  // What libvterm shows now, in the form doorkit::testing draws a screen
  // (the text of each row in UTF-8).
  doorkit::test::CallerScreen Snapshot() const;
  // What SyncTERM's terminal, CTerm, would show of everything that has
  // arrived: the raw bytes drawn by the kit's model of CTerm (DrawScreen
  // for Terminal::cterm), the rows' CP437 in UTF-8 as Snapshot gives them.
  // On a pty only (no telnet in the bytes).
  doorkit::test::CallerScreen AsCTermShowsIt() const;
  // Rows and columns count from 1. Row text has its trailing blanks cut.
  std::string Row(int row) const { return Snapshot().Row(row); }
  // All rows, with trailing empty rows cut.
  std::string Screen() const { return Snapshot().Text(); }
  // The PC attribute (foreground 0-15, background 0-7 in bits 4-6) the
  // cell is shown in.
  int CellAttr(int row, int column) const;
  int CursorX() const;
  int CursorY() const;
  // Writes bytes to the emulator as if the board wrote them after the door.
  void Render(std::string_view bytes);

  const std::string& Raw() const { return raw; }
  // What the door sent, as far as it can be told: the output, less the CR
  // that a pseudo-terminal's LF to CR LF mapping (left on, as a board leaves
  // it) puts before the LF of each CR LF the door sent.
  std::string Sent() const;
  const std::string& Diagnostics() const { return diagnostics; }
  // The pty's modes before the door started and now.
  termios ModesBefore() const { return before; }
  termios ModesNow() const;
  pid_t Pid() const { return pid; }
  bool OnPty() const { return !pipes && !onSocket; }
  // The telnet commands the door sent, as the client saw them, and the
  // client's answers.
  const std::string& TelnetFromDoor() const { return telnetFromDoor; }
  // The board's end of the inherited socket (keepBoardsSocket), and the
  // caller's end of the socket passed beside the pty (socketToo); -1 else.
  int BoardsSocket() const { return boardSocket; }
  int CallersSocket() const { return callerSocket; }

 private:
  void Pump(double seconds, bool untilExit);
  bool ReadAvailable();
  void StartOnSocket(DoorProcess& door, const DoorOptions& options);
  // As the caller's telnet client: the door's bytes less its commands,
  // which are answered.
  std::string FromTelnet(const char* bytes, std::size_t count);
  void WriteRaw(std::string_view bytes);

  pid_t pid = -1;
  bool onSocket = false;
  bool telnetClient = false;
  // What the link tells the door of the window (NAWS).
  int rows = 24, columns = 80;
  // The client's telnet state: 0 data, 1 after IAC, 2 after a verb, 3 in a
  // subnegotiation, 4 after IAC in one.
  int telnetState = 0;
  unsigned char telnetVerb = 0;
  bool agreed[2][256] = {};  // [0] the client does it, [1] the door does
  std::string telnetFromDoor;
  int boardSocket = -1;
  int callerSocket = -1;
  int master = -1;   // the board's end of the pty, or the door's stdout pipe
  int slave = -1;    // kept open to read the modes the door leaves behind
  int input = -1;    // the door's standard input, in pipe mode
  int errors = -1;   // the door's standard error
  bool pipes = false;
  bool boardAddsCr = false;
  bool exited = false;
  int exitStatus = -1;
  int termSignal = 0;
  double startTime = 0;
  double exitSeconds = -1;
  double cpuSeconds = 0;
  long maxResidentKb = 0;
  bool inputPipe = false;
  bool cp437 = false;
  std::function<std::string(std::string_view)> answer;
  double answerDelay = 0;
  bool answersAsCTerm = false;
  // Answers on their way, each with the moment it is due.
  std::vector<std::pair<double, std::string>> answersDue;

 public:
  // The terminal's own answer to a request (libvterm's), as the options
  // have it sent.
  void Answer(std::string_view bytes);

 private:
  termios before{};
  std::string raw;
  std::string diagnostics;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
};

bool SameModes(const termios& a, const termios& b);
std::string DescribeModes(const termios& modes);

