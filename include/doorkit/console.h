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
// Below the console sits the platform (the terminal link, the clock, the
// file system), reached only through `ConsolePlatform`. Tests replace it to
// drive the kit without a terminal, without real files and without waiting.
#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// The local time of day.
TimeOfDay ConsoleTimeOfDay();

// ---- Files ----------------------------------------------------------------
//
// Results below zero are the negated system error number (errno).

// Opens a file for reading; a descriptor, or a negated error number.
int ConsoleOpenFile(std::string_view path);
// Bytes read (0 at the end of the file), or a negated error number.
long ConsoleReadFile(int handle, char* buffer, std::size_t capacity);
// 0, or a negated error number.
int ConsoleCloseFile(int handle);
// True when the status of the entry can be read, following symbolic links.
bool ConsoleEntryExists(std::string_view path);

// ---- Hang-up --------------------------------------------------------------

// A safe point of its own: ends the session now if a hang-up or termination
// is pending, and otherwise costs one test. Every console operation is such
// a point, and so is every block of a file the kit reads; a door that
// computes for long without any calls this now and then, so that a hang-up
// ends it in ordinary context (its atexit handlers run).
void ConsoleSafePoint();

// ---- The platform ---------------------------------------------------------

struct ConsolePlatform {
  // Writes all bytes to the caller, or loses them; never fails.
  void (*writeOutput)(const char* bytes, std::size_t count);
  // Waits at most `timeoutNs` (below zero: without limit) for input, ending
  // early on an attention request. Returns the number of bytes read, 0 when
  // none came, or -1 when input has ended.
  long (*readInput)(char* buffer, std::size_t capacity, std::int64_t timeoutNs);
  // Sleeps, ending early on an attention request.
  void (*sleep)(std::int64_t nanoseconds);
  // A hang-up or termination is pending (called from the signal handler):
  // every wait ends at once, and from now on output never blocks. What the
  // link does not take within a short while is lost.
  void (*hangUp)();
  // After `nanoseconds` (0: never), SIGHUP once more with si_code SI_TIMER.
  // Called from the signal handler.
  void (*startGraceTimer)(std::int64_t nanoseconds);
  std::int64_t (*monotonicNs)();
  TimeOfDay (*timeOfDay)();
  // Columns and rows of the caller's screen; false, with the values left
  // as they were, when the link does not tell them.
  bool (*screenSize)(int& columns, int& rows);
  int (*openFile)(std::string_view path);
  long (*readFile)(int handle, char* buffer, std::size_t capacity);
  int (*closeFile)(int handle);
  bool (*entryExists)(std::string_view path);
};

// The platform of a real process: standard input and output, the system
// clock and the file system.
const ConsolePlatform& ConsoleSystemPlatform();
// Replaces the platform and resets the console's screen and key state to
// those of a fresh start.
void ConsoleUsePlatform(const ConsolePlatform& platform);

}  // namespace doorkit
