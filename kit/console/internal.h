// What the kit's own layers use of the console beyond its public
// operations. Not installed: a door has no use for these.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/key.h"

namespace doorkit::detail {

// True when a key can be taken without waiting (it is then held for
// ConsoleTakeKey); a safe point, and the end of input's.
bool ConsoleKeyReady();
// The next key, as one value: the one held, or the next the caller types
// (waiting for it without limit).
Key ConsoleTakeKey();

// A pause of at most that long that ends as soon as input arrives: the idle
// step of a key wait.
void ConsoleIdle(unsigned milliseconds);
void ConsoleIdleNs(std::int64_t nanoseconds);
// The monotonic clock, for waits with a deadline.
std::int64_t ConsoleMonotonicNs();

// ConsoleOutputBlock for the kit's own writers, as plain calls: a
// destructor would give every writer an unwinding path, and the doors the
// C++ runtime to load.
void ConsoleBeginBlock();
void ConsoleEndBlock();

// How many console operations have written so far: what was written
// between two readings, if anything.
std::uint64_t ConsoleWrites();

// Both run by themselves (start-up before main, shutdown at exit); calling
// either again does nothing.
void ConsoleStartUp();
void ConsoleShutdown();

// Makes the interpreter follow what is known of the caller's terminal, and
// turns CTerm's last-column flag on where it is CTerm.
void FollowTerminal();

// Between these the output is the kit's own drawing (a block's, a status
// row's), which never leaves the bottom-right cell to a terminal whose end
// of a row is not known: that cell is written with autowrap off. They nest.
void ConsoleBeginOwnDrawing();
void ConsoleEndOwnDrawing();
// The same while one lives.
struct ConsoleOwnDrawing {
  ConsoleOwnDrawing();
  ~ConsoleOwnDrawing();
  ConsoleOwnDrawing(const ConsoleOwnDrawing&) = delete;
  ConsoleOwnDrawing& operator=(const ConsoleOwnDrawing&) = delete;
};

// CTerm's iCE colours (the blink bit a bright background) on or off, for
// art that asks for them: sent to an ANSI caller whose terminal is known to
// be CTerm, and nothing otherwise. Turned off at the session's end if left
// on.
void ConsoleIceColors(bool on);
// The caller is an ANSI one whose terminal is known to be CTerm: what
// CTerm offers beyond ANSI may be sent.
bool ConsoleCTermCaller();
// CTerm's font `font` (its number) in slot 0, for such a caller (nothing
// otherwise); 0 puts its own back. Put back at the session's end if left.
void ConsoleFont(int font);
int ConsoleFontInUse();
// Bytes for the caller's terminal that change nothing of the screen as the
// console follows it (an RGB colour, shown as the attribute the console
// already holds), passed on past the screen's model, in their place among
// the output. `rgb`: a colour the session's end resets.
void ConsoleWriteUnseen(std::string_view bytes, bool rgb);
// The caller's terminal takes xterm's 24-bit colours: the door's word.
void ConsoleSetTrueColor(bool takes);
bool ConsoleTrueColor();

// Where the cursor is, with a wrap still to come (the last column written
// and the next byte to go on the next row), and back there: what a status
// row, a box or a window puts back.
struct ConsoleSpot {
  int x = 1, y = 1;
  bool pendingWrap = false;
  unsigned char wrapByte = ' ';
  std::uint8_t wrapAttr = 7;
};
ConsoleSpot ConsoleHere();
void ConsoleBackTo(const ConsoleSpot& spot);
// A wrap is still to come: the cursor stands in the last column, written.
bool ConsolePendingWrap();
// Blanks the last column of the cursor's row and puts the cursor there,
// with no wrap to come (Backspace over the last column's byte).
void ConsoleEraseLastColumn();
// How many rows `text` would move the cursor down (line feeds, wraps) were
// it written now; nothing is written.
int ConsoleRowsAdded(std::string_view text);

// What a drop file states of the caller's terminal. Its character set:
// CP437 or UTF-8 (UTF-8 mode off or on, as the door's choice), or another
// (ASCII stand-ins for every caller, ANSI ones too); either way a probe
// changes nothing (ConsoleUtf8Decided). Its window size, taken wherever
// the link tells none. The sysop's switches still win.
enum class StatedCharset : std::uint8_t { cp437, utf8, other };
void ConsoleStateCharset(StatedCharset charset);
void ConsoleStateScreenSize(int columns, int rows);

// A descriptor of the door's own (its room's messages) that ends the key
// waits when it becomes readable, on the system's links; -1: none.
void ConsoleWatchDescriptor(int fd);

// Where the console reads the caller's kind (1: an ANSI terminal), for the
// ASCII stand-ins that go to plain callers alone.
void ConsoleFollowCallerKind(const std::uint8_t* emulation);

// Called when the caller's link has ended and no key is left to read. It
// should end the process; if it returns, the console does so with status 0.
void ConsoleSetInputEndHandler(void (*handler)());

// Where the console's own complaints go besides standard error (the
// sysop's log, where one is named).
void ConsoleSetSysopLog(void (*log)(std::string_view text));

}  // namespace doorkit::detail
