// The text console on standard input and output.
//
// Everything the caller sees and types passes through here. Output is
// written through at once, one write per call, and ANSI sequences in it are
// interpreted so that `ConsoleAttr` and the cursor stay in step with the
// caller's screen. Keys arrive raw; cursor and editing keys come back as 0
// followed by a PC scan code.
//
// The console is ready before `main` runs and is shut down however the
// process ends: the terminal modes are put back exactly as they were found.
//
// Below the console sits the platform (platform.h): the terminal link, the
// clocks, the file system.
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "platform.h"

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

// ---- Hang-up --------------------------------------------------------------

// A safe point of its own: ends the session now if a hang-up or termination
// is pending, and otherwise costs one test. Every console operation is such
// a point, and so is every block of a file the kit reads; a door that
// computes for long without any calls this now and then, so that a hang-up
// ends it in ordinary context (its atexit handlers run).
void ConsoleSafePoint();

}  // namespace doorkit
