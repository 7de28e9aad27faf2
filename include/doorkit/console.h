// The text console on standard input and output.
//
// Everything the caller sees and types passes through here. Output is
// passed on to the caller's link before each call returns (in the default
// mode a write per call, and one more per KiB beyond the first; efficient
// mode, below, gathers it into fewer, and nothing is held across a wait),
// and ANSI sequences in it are interpreted so that `ConsoleAttr` and the
// cursor stay in step with the caller's screen. Keys arrive raw; cursor and
// editing keys come back as 0 followed by a PC scan code.
//
// The console is ready before `main` runs and is shut down however the
// process ends: the terminal modes are put back exactly as they were found.
//
// Below the console sits the platform (platform.h): the caller's link, the
// clock, the files.
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "platform.h"

#pragma GCC visibility push(default)

namespace doorkit {

// ---- Output ---------------------------------------------------------------

// The attribute of the text written next: foreground in bits 0-3, background
// in bits 4-6, bit 7 blink. Starts as 7 (light grey on black). Colour
// sequences written through the console update it; a value assigned here is
// sent to the terminal ahead of the next output.
extern std::uint8_t ConsoleAttr;

void ConsoleWrite(std::string_view text);
// ConsoleWrite, then a line end (shown at column 1 of the next row).
void ConsoleWriteLine(std::string_view text = {});
// Cursor to column x, row y, counted from 1; positions off the screen are
// ignored.
void ConsoleGotoXY(int x, int y);
int ConsoleWhereX();
int ConsoleWhereY();
// Blank screen, cursor at (1, 1).
void ConsoleClear();
int ConsoleScreenWidth();
int ConsoleScreenHeight();
// True when the caller's terminal tells its window size (a board's
// pseudo-terminal does; a pipe or socket does not, and the console then
// takes 80 columns and 24 rows).
bool ConsoleWindowKnown();

// ---- The screen kept cell by cell -----------------------------------------
//
// With the screen kept, the console follows every cell of the caller's
// screen as its output draws it: the character (the byte written, CP437)
// and the attribute. What a window closes onto comes from here. A door
// chooses it before it draws (its first clear makes every cell known); it
// costs the door a little CPU per byte shown and 2 bytes a cell. The cells
// a door can address are kept (at most 255 by 255, the top left of a
// larger window), whatever size the caller's terminal reports.
//
// A cell is known once the console has seen what it shows: after a clear,
// after text or an erase over it. Output the console does not follow to
// the cell (inserting or deleting lines, scrolling regions, other
// character sets, a terminal mode) leaves every cell unknown until the
// next clear. A window that grows keeps the cells that still fit; one
// that loses rows (which terminals may move) knows none until the next
// clear.
struct ConsoleCell {
  std::uint8_t character = ' ';
  std::uint8_t attr = 7;
  bool known = false;
};
// Starts (or stops) keeping the screen: false when there is no memory for
// it (nothing is kept then).
bool ConsoleKeepScreen(bool on);
bool ConsoleScreenKept();
// The cell at column x, row y (from 1); off the screen, or with the screen
// not kept, an unknown blank.
ConsoleCell ConsoleCellAt(int x, int y);

// ---- Input ----------------------------------------------------------------

// True when a key can be read without waiting.
bool ConsoleKeyPressed();
// Waits for a key and returns one byte: a character (DEL comes back as 8),
// or 0 followed on the next call by the scan code of a special key.
std::uint8_t ConsoleReadKey();

// ---- Time -----------------------------------------------------------------

// Sleeps that long. A hang-up or termination ends the sleep and the session.
void ConsoleDelay(unsigned milliseconds);

// The local time of day.
TimeOfDay ConsoleTimeOfDay();
// The local date: year, month, day and weekday, for a door's daily turns.
// It changes at midnight with the time of day, and comes from the clock
// table in use, so that a test's fake clock moves it too.
LocalDate ConsoleDate();
// The moment in whole seconds since 1970-01-01 00:00 UTC, from the same
// clock table (a drop file's logoff time is judged by it).
std::int64_t ConsoleUtcSeconds();

// ---- Efficient mode ---------------------------------------------------------

// The default mode waits for a key in steps of 1 ms, testing the limits at
// every step, and passes each console write on to the link by itself. In
// efficient mode the caller sees the same at a small fraction of the
// machine's cost:
// - a key wait (GetKey) sleeps until a key comes, a hang-up or termination,
//   the next whole second of the local time (the limits are tested in
//   seconds) or the end of a lone ESC's 10 ms;
// - the writers gather the bytes of one operation (a RawWrite, PipeWrite,
//   SetColor, StatusWrite; for DisplayFile a block of 16 KiB, or a page) and
//   pass them on in one write before it returns. Nothing is held across a
//   wait for a key, a hook, or the end of the process.
//
// The door chooses with ConsoleSetEfficient. The sysop's environment
// variable DOORKIT_EFFICIENT, when it is set to 1 (or on, yes, true) or to 0
// (or off, no, false), wins over the door's choice either way, for any door
// built on the kit; any other value is ignored.
void ConsoleSetEfficient(bool on);
// The mode in force.
bool ConsoleEfficient();

// Output written while one of these lives goes out together, in as few
// writes as the link's blocks allow, when the outermost one ends (or
// sooner: at 16 KiB, and before any wait). It changes nothing in the default
// mode. Blocks nest.
class ConsoleOutputBlock {
 public:
  ConsoleOutputBlock();
  ~ConsoleOutputBlock();
  ConsoleOutputBlock(const ConsoleOutputBlock&) = delete;
  ConsoleOutputBlock& operator=(const ConsoleOutputBlock&) = delete;
};

// Passes on at once whatever efficient mode has gathered.
void ConsoleFlush();

// ---- The caller's character set --------------------------------------------

// BBS art and text are drawn in CP437 (boxes, shades, blocks, accented
// letters), which the kit sends as bytes: right for CP437 terminals
// (SyncTERM, NetRunner) and for boards that convert. For a caller whose
// terminal speaks UTF-8, UTF-8 mode sends every shown byte from 0x80 up as
// the UTF-8 of its CP437 character (escape sequences and line ends as they
// are, one column per byte as before), and turns each character the caller
// types that CP437 has into its byte; a character CP437 lacks, and any
// broken or overlong sequence, is no key.
//
// The door chooses with ConsoleSetUtf8; the sysop's DOORKIT_UTF8 (1, on,
// yes, true / 0, off, no, false) wins either way, as DOORKIT_EFFICIENT does.
void ConsoleSetUtf8(bool on);
bool ConsoleUtf8();
// True when the sysop has decided with DOORKIT_UTF8, or the drop file has
// stated the caller's character set (BBSDEV.DRP): a probe's answer then
// changes nothing. A door asks the caller's terminal only when this is
// false (and the caller is an ANSI one).
bool ConsoleUtf8Decided();

// A plain caller's terminal (Session.emulation not 1) may show CP437's
// boxes, shades and accented letters as garbage. With the ASCII stand-ins
// chosen, every shown byte from 0x80 up goes to such a caller as the ASCII
// that stands for it, one column as before: + - | = for the lines and
// corners of boxes, . : # for the shades, # for blocks, the letter without
// its accent, the nearest symbol. ANSI callers get the bytes as ever, and
// UTF-8 mode, where it is on, wins (its characters show as they are).
//
// The door chooses with ConsoleSetAsciiStandIns; the sysop's DOORKIT_ASCII
// (1, on, yes, true / 0, off, no, false) wins either way.
void ConsoleSetAsciiStandIns(bool on);
// True when the stand-ins are chosen (they then reach plain callers).
bool ConsoleAsciiStandIns();

enum class ConsoleCharset { unknown, cp437, utf8 };

// Asks the caller's terminal (an ANSI one) which it speaks: writes "é" in
// UTF-8 at the start of the cursor's row and asks for the cursor's position,
// which a UTF-8 terminal reports one column on and a CP437 one two. Waits
// at most `milliseconds` for the answer; keys typed meanwhile are kept. The
// three columns it used are blanked again and the cursor put back. No
// answer in time is unknown. It changes no mode: the door decides. It asks
// for the terminal's device attributes in the same round trip, so that
// ConsoleTerminal tells what answered.
ConsoleCharset ConsoleProbeCharset(unsigned milliseconds = 500);

// ---- The caller's terminal ---------------------------------------------------
//
// Most BBS callers use SyncTERM, whose terminal, CTerm, ends a row unlike
// xterm and its kin: a byte written in the last column moves the cursor on
// to the next row at once, where xterm waits for the next byte (a full row
// and its line end leave a blank row; the bottom-right cell scrolls the
// screen). Once the kit knows that the caller's terminal is CTerm it turns
// on CTerm's xterm-like last-column flag for the session (ESC [ = 4 h, and
// ESC [ = 4 l at its end), so that rows end alike on every terminal, and
// shows art with iCE colours where its record asks for them. Where the
// terminal is not known, the kit's own drawing (windows, boxes, menus,
// fields) never writes the bottom-right cell with autowrap on.
struct CallerTerminal {
  enum class Kind : std::uint8_t {
    unknown,  // nothing has told it: no probe, or no answer
    cterm,    // SyncTERM's CTerm, and its version
    other,    // another ANSI terminal, which answered
  };
  Kind kind = Kind::unknown;
  // CTerm's version: 1.332 is major 1, minor 332.
  int major = 0;
  int minor = 0;
};
// What the kit knows of the caller's terminal: from a probe (below, or the
// charset probe), from the door, or from the sysop's DOORKIT_TERMINAL
// ("cterm", "cterm:1.332", "other"), which wins.
CallerTerminal ConsoleTerminal();
// What the door knows of it (a drop file that names CTerm's version).
void ConsoleSetTerminal(const CallerTerminal& terminal);
// Asks the caller's terminal (an ANSI one) what it is: its device
// attributes and then the cursor's position, in one round trip; waits at
// most `milliseconds`, and no longer than the position's answer, which
// comes last. Keys typed meanwhile are kept, and an answer that comes late
// is never a key. No answer leaves what was known. Where the sysop has
// stated the terminal (DOORKIT_TERMINAL), nothing is asked.
CallerTerminal ConsoleProbeTerminal(unsigned milliseconds = 500);

// ---- The mouse --------------------------------------------------------------
//
// CTerm, xterm and their kin report the mouse's buttons where asked: the
// kit asks for the press and release reports in xterm's SGR form (ESC [ ?
// 1000 h, ESC [ ? 1006 h) and reads the older form too. Turned on, a press
// of the left, middle or right button comes as a key of its own
// (Key::Click: its button, column and row) to WaitKey, and the blocks take
// clicks (an item of a lightbar or a pop-up menu, the cursor's place in a
// field or the editor; a click outside a pop-up cancels it); releases,
// drags and the wheel come as nothing. Reports are never
// typed text, asked for or not, split across reads or cut off. GetKey and
// ConsoleReadKey take keys alone. Turned off at the session's end,
// whatever ends it.
//
// On for an ANSI caller whose terminal is known (a probe, the drop file,
// or the sysop: CTerm, or another that answered, which speaks xterm's
// reports); false, and nothing sent, where it is not.
bool ConsoleSetMouse(bool on);
bool ConsoleMouseOn();

// ---- The caller's link --------------------------------------------------------

// Where the caller is. Boards hand a caller to a door in several ways:
//
//   "stdio"              standard input and output (the default)
//   "stdio-telnet"       standard input and output carrying the caller's
//                        telnet bytes raw (WWIV's binary STDIO): the kit
//                        speaks telnet there
//   "socket", "socket:N" an inherited socket, descriptor N or the one
//                        DOOR32.SYS names on line 2, plain bytes (the
//                        board speaks telnet to the caller, or strips it)
//   "telnet", "telnet:N" the same socket, the caller's own telnet
//                        connection: the kit speaks telnet
//   "connect:HOST:PORT"  a TCP connection the door makes to the board
//   "unix:PATH"          the same on a Unix socket
//
// Where the kit speaks telnet, no telnet command ever reaches the door as a
// key; the kit asks for echo, go-ahead suppressed, binary and the window
// size, and refuses the rest; 0xFF is doubled; CR NUL and CR LF are one
// Enter. On a socket the peer closing the connection is a hang-up. Every
// other rule (the limits, efficient mode, UTF-8, the probe) holds the same
// on every link.
//
// The sysop chooses with DOORKIT_LINK, which wins over the door's choice;
// a door chooses with this call, before OpenSession (a socket named by
// DOOR32.SYS is taken there). False, with nothing changed, for a name that
// is none of these; true when the sysop has chosen already. A link that
// cannot work (no such descriptor, not a socket, nobody listening, no
// socket named) ends the door at once with its reason on standard error
// and exit status 1.
bool ConsoleChooseLink(std::string_view choice);

// ---- Hang-up --------------------------------------------------------------

// A safe point of its own: ends the session now if a hang-up or termination
// is pending, and otherwise costs one test. Every console operation is such
// a point, and so is every block of a file the kit reads; a door that
// computes for long without any calls this now and then, so that a hang-up
// ends it in ordinary context (its atexit handlers run).
//
// Once the session is closed (CloseSession), what the door does on its way
// out runs to its end, kit calls included: a hang-up then ends the door only
// where it waits for a key.
void ConsoleSafePoint();

// ---- Tests ------------------------------------------------------------------

// Gives the console the state of a fresh process (no key held, no block
// open, the default modes, no choice of the sysop's, the interpreter at the
// top left in light grey), as a test's own world needs it. The platform
// tables stay as they are (UseLinkPlatform and the like swap them), and
// nothing is started or restored.
void ConsoleReset();

}  // namespace doorkit

#pragma GCC visibility pop
