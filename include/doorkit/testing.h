// doorkit::testing (namespace doorkit::test): unit tests for a door's own
// code, without a terminal, without real time and without a board. The
// namespace is not "testing", so that a door's GoogleTest code that says
// `using namespace doorkit;` still finds its own testing::Test.
//
// UseFakePlatform() puts a scripted platform under the kit and resets the
// kit to a fresh start: the session record with its default hooks, the
// session clock, the kit's globals and the console. Then the test scripts
// the caller (keys, each with the moment it arrives; a hang-up at a given
// moment; the window size) and reads what the caller got (the bytes, and
// the screen as a caller's terminal shows them).
//
// Time moves only when the kit waits: a sleep or a wait for input of n
// nanoseconds moves the clock by n, so a 180-second limit takes no real
// time. Files are the real file system, unless a path is given a fault or
// a content of its own.
//
// The kit's endings (EndSession, the time limits, a hang-up, the end of
// input, a run-time error) end the process for a caller. Inside a test they
// never end the test program: an ending reached there throws SessionEnded,
// which fails the test (GoogleTest names the ending in its message) and
// lets every test after it run. Test an ending on purpose in a child with
// RunInChild, which hands back the exit status, the output and the log, or
// with EXPECT_THROW(..., SessionEnded).
//
// Link doorkit::testing (CMake) or doorkit-testing (pkg-config).
#pragma once

#include "language.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

#include <sys/types.h>

#pragma GCC visibility push(default)

namespace doorkit::test {

// What the caller's terminal shows, drawn from the bytes the door wrote.
struct CallerScreen {
  int columns = 80;
  int rows = 24;
  int cursorX = 1;  // from 1
  int cursorY = 1;
  std::vector<std::string> text;                // one string per row
  std::vector<std::vector<std::uint8_t>> attr;  // the PC attribute per cell
  // False once the door sent a sequence the drawing does not follow
  // (inserting or deleting lines or characters, scroll regions, other
  // character sets, underline or reverse, the terminal's modes): the cells
  // may differ from a real terminal's from then on. The cursor and the
  // attribute are followed all the same.
  bool exact = true;

  // Rows and columns count from 1. A row's text has its trailing blanks cut.
  std::string Row(int row) const;
  // Every row, each ended by "\n", with the empty rows at the bottom left out.
  std::string Text() const;
  // Foreground in bits 0-3, background in bits 4-6, as ConsoleAttr.
  int CellAttr(int row, int column) const;
};

// The kind of terminal a screen is drawn for. They differ at the end of a
// row:
//   xterm  xterm, libvterm and their kin: a byte written in the last column
//          leaves the cursor there, and the next printable byte wraps first
//   cterm  SyncTERM's CTerm: a byte written in the last column moves the
//          cursor to the next row at once (the bottom row scrolls), unless
//          its xterm-like last-column flag (ESC [=4h) is on; it decodes no
//          UTF-8, every byte is one CP437 cell
enum class Terminal : std::uint8_t { xterm, cterm };

struct DrawOptions {
  int columns = 80;
  int rows = 24;
  // For a UTF-8 caller, the UTF-8 of a CP437 character is one cell that
  // holds its CP437 byte, as the door wrote it (not for CTerm).
  bool utf8 = false;
  Terminal terminal = Terminal::xterm;
};

// Draws `bytes` on a screen, as a caller's terminal would.
CallerScreen DrawScreen(std::string_view bytes, const DrawOptions& options);
// The same on an xterm-like terminal of that size.
CallerScreen DrawScreen(std::string_view bytes, int columns = 80, int rows = 24, bool utf8 = false);

// A file's failure on cue, by the path the call names. The data-file
// helpers name "<file>.lock" to lock, "<file>.new" to write, and the file
// itself to replace.
//
// The room and the league go through the same table: their folders, FIFOs,
// locks, records and renames fail on cue as the data files do.
struct FileFault {
  int openError = 0;         // errno for open (a file, a record in place, a FIFO), 0: opens normally
  long readErrorAfter = -1;  // fail reads once this many bytes were read
  int readError = 5;         // errno of that failure (EIO)
  int closeError = 0;        // errno for close
  int infoError = 0;         // errno for asking an open file's (or a path's) size and kind
  int lockError = 0;         // errno for opening or taking a lock
  int writeError = 0;        // errno for writing a new file (nothing is left), appending to a log,
                             // or writing in place (a record, a FIFO)
  int replaceError = 0;      // errno for renaming a file (a new one, or any other) to this path,
                             // or linking one there
  int folderError = 0;       // errno for making or listing the folder at this path
  int fifoError = 0;         // errno for making the FIFO at this path
  bool lockBusy = false;     // another process holds the lock: a try at it fails (EWOULDBLOCK)
};

// The moments of a data change (ChangeDataFile) a hang-up can be placed at:
// inside the door's function (the file read, the new contents not yet
// given back), while the kit writes the new contents beside the file, and
// just before it renames them over it.
enum class ChangeMoment : std::uint8_t { inDoorsChange, whileWriting, beforeReplacing };

struct FakeWorld {
  // ---- What the caller got ----
  // Everything written, and each write separately.
  std::string output;
  std::vector<std::string> writes;
  // Output since the last call.
  std::string TakeOutput();
  // What the door wrote to standard error through the kit (its log, where
  // no file is named).
  std::string errorOutput;
  // Every line the sysop's log took (DoorLog), to its file or to standard
  // error, and the kit's own complaints that went with them.
  std::string logOutput;
  // Forgets every write so far.
  void ClearOutput();
  // The screen as the caller sees it now (in the character set in force).
  CallerScreen Screen() const;
  // Everything written, as text the caller read (ShownText): colour and
  // cursor sequences between the words gone, so that find("0 minutes
  // remaining") finds what the screen showed.
  std::string ShownOutput() const;

  // ---- What the caller does ----
  // Input arrives in these pieces, one piece per read of the link.
  std::deque<std::string> input;
  void Type(std::string_view keys) { input.emplace_back(keys); }
  // Keys that arrive once the clock has reached `seconds` (from 0).
  void TypeAt(double seconds, std::string_view keys);
  std::multimap<std::int64_t, std::string> timedInput;
  // After the pieces are gone, input has ended (the link closed).
  bool inputEnds = false;
  // A hang-up (SIGHUP) once the clock has reached `seconds`, or at the
  // write that brings the output to `bytes` bytes. It ends the process as a
  // board's does (in RunInChild): at the kit's next safe point, with the
  // closing output, exit status 0 and the door's atexit handlers run.
  void HangUpAt(double seconds);
  void HangUpAfterOutput(std::size_t bytes);
  // A hang-up (or, with SIGTERM, a termination) at that moment of the next
  // data change. With time spent there (below), the grace time runs out
  // inside the change, as it does for a real process whose change is slow.
  void HangUpInChange(ChangeMoment moment, int signalNumber = 1);

  // ---- Time the door spends ----
  // The clock moves by `seconds` as the door's own work would move it (no
  // wait): the grace timer after a hang-up runs out as it would.
  void Spend(double seconds);
  // Every call of the files table takes `seconds` from now on (a slow disk,
  // a large file): a data change takes time.
  void SpendOnEachFileCall(double seconds);

  // ---- Time ----
  std::int64_t monotonicNs = 0;
  // Time of day when the clock reads monotonicNs 0, in seconds after
  // midnight; the day wraps at 86400.
  std::int64_t startSecondOfDay = 10 * 3600;
  // Keeps today's date.
  void SetTimeOfDay(int hour, int minute, int second);
  std::int32_t SecondOfDay() const;
  // The local date: it turns at midnight as the clock runs (at first
  // Thursday 1 January 2026). Keeps the time of day.
  void SetDate(int year, int month, int day);
  LocalDate Date() const;
  // The moment in seconds since 1970 (ConsoleUtcSeconds): the local date
  // and time of day taken as UTC.
  std::int64_t UtcSeconds() const;
  // The day the clock's start belongs to, in days since 1 January 1970.
  std::int64_t startDay = 20454;

  // ---- The caller's window ----
  int columns = 80;
  int rows = 24;
  bool sizeKnown = true;  // false: a link that tells no window size
  // The terminal Screen() draws for (the caller's answers to the kit's
  // probes are the test's to type).
  Terminal terminal = Terminal::xterm;

  // ---- Files ----
  // By path; a key ending in "*" is every path that begins with the rest
  // ("data/league/queue/*"), where a path has no fault of its own.
  std::map<std::string, FileFault> faults;
  // Files that live only here, by path; every other path is the real file
  // system's. Reads of them return at most `memoryReadSize` bytes each.
  std::map<std::string, std::string> memoryFiles;
  std::size_t memoryReadSize = 4096;

  // ---- Between two waits ----
  // What happens while the door waits: another node changes a data file,
  // the sysop sets the clock forward, a second of the door's own goes by.
  // `action` runs once, at the moment the clock reaches `seconds` (a wait
  // that would go past it ends there); it may change the world (the files,
  // SetTimeOfDay, SetDate, HangUpAt) and the kit's data as the door's own
  // code could.
  void At(double seconds, std::function<void()> action);
  // `action` runs at every wait for time or input, after the clock moved
  // (a test that watches the screen while the door waits).
  void AtEveryWait(std::function<void()> action);
  std::multimap<std::int64_t, std::function<void()>> timedActions;
  std::vector<std::function<void()>> everyWait;

  // ---- For the kit's own tests ----
  // Called at every wait for time or input (after the clock moved), and
  // after every write.
  std::function<void()> onWait;
  std::function<void()> onWrite;
  // Counts of waits, and of reads of the link that brought bytes.
  long idleWaits = 0;
  long sleeps = 0;
  long inputReads = 0;
  // When set, output is also written to this descriptor (RunInChild sets
  // it, so that a child's output reaches the parent).
  int mirrorFd = -1;

  std::int64_t hangUpAtNs = -1;
  std::size_t hangUpAtBytes = 0;
  std::optional<ChangeMoment> inChange;
  int inChangeSignal = 1;
  std::int64_t fileCallNs = 0;
  // The grace timer's moment, on the fake clock (-1: not running).
  std::int64_t graceAtNs = -1;
  // In a Node: where the test's turns come from, and the time the node
  // may still wait in this one.
  int nodeControl = -1;
  std::int64_t nodeTimeNs = 0;

 private:
  std::size_t taken = 0;
};

// Installs the fake platform with a fresh world and resets the kit
// (ResetKit); the first call also gives the real terminal back.
FakeWorld& UseFakePlatform();
// The world in use.
FakeWorld& Fake();
// The kit as a fresh process has it: Session with its initial values and
// the default hooks, the session clock unset, lastActivity 0,
// allowedExtendedKeys with the nine standard keys, the console's screen and
// key state as at start-up.
void ResetKit();

// One of the kit's endings, reached in a test (outside RunInChild): what()
// names it; `status` is the exit status it would have given a caller.
struct SessionEnded : std::runtime_error {
  SessionEnded(int status, const char* why);
  int status;
  std::string ending;
};

// Runs `body` in a child process with the fake platform in place, and
// returns its exit status and everything it wrote. The C streams are
// flushed first, so that nothing the test printed before is printed twice.
struct ChildResult {
  bool exited = false;
  int status = -1;  // exit status, or the signal number when killed
  std::string output;
  // The output as text the caller read (ShownText).
  std::string shown;
  // What went to standard error through the kit, and every line the log
  // took (FakeWorld's errorOutput and logOutput, in the child).
  std::string errorOutput;
  std::string log;
};

// Bytes as the text a caller reads: escape sequences (colours, cursor
// moves) take nothing, a backspace takes back the character before it on
// its line, CR and other control bytes but LF and tab go. The characters
// stay the bytes the door wrote.
std::string ShownText(std::string_view bytes);
ChildResult RunInChild(const std::function<void()>& body);

// ---- Nodes of the door at once ----
//
// A node of the door under test: `body` runs in a child process of its
// own, with the fake platform and a session of its own (the body sets
// Session.node and the alias, then runs the door's code), sharing the real
// file system with the test and every other node: the data directory, the
// data files' locks, the room. The test drives the nodes in turns: each
// call returns once that node waits for the caller again with nothing left
// to read (or has ended), and a node's clock stands still while the test
// drives the others. A line one node says to the room reaches another at
// its next wait (Wait, or the wait after keys).
class Node {
 public:
  // Starts the node and returns once it first waits for the caller.
  explicit Node(std::function<void()> body);
  // A node still running is ended by SIGKILL.
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The caller's keys arrive.
  void Type(std::string_view keys);
  // `seconds` pass on the node's clock while it waits (its limits, its
  // between-work and the room's lines come as they would).
  void Wait(double seconds);
  // SIGHUP (a hang-up), or another signal, now; returns once the node has
  // ended or waits again.
  void Signal(int signalNumber = 1);
  // The caller's input ends (the link closed), and the node's end is
  // awaited: its exit status and everything it wrote.
  ChildResult End();

  bool Ended() const { return ended; }
  // Everything written so far, as it was written and as the caller read it.
  const std::string& Output() const { return result.output; }
  std::string Shown() const { return ShownText(result.output); }
  // The screen as the caller sees it (on an 80x24 xterm unless told).
  CallerScreen Screen(const DrawOptions& options = {}) const { return DrawScreen(result.output, options); }
  // What the node's log took so far.
  const std::string& Log() const { return result.log; }

 private:
  void Send(char tag, std::string_view bytes);
  void UntilItWaits();
  pid_t pid = -1;
  int control = -1;  // to the node
  int mirror = -1;   // from it
  bool ended = false;
  std::string tagged;
  ChildResult result;
};

}  // namespace doorkit::test

#pragma GCC visibility pop
