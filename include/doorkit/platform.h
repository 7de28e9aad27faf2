// The platform: what the kit needs of the machine, at the bottom of the kit.
//
// The console reaches the caller's link, the clocks and the file system only
// through this table, and so do the line reader and the file display for
// files. The real process has one (ConsoleSystemPlatform); tests put in
// their own (ConsoleUsePlatform, or doorkit::testing's fake one) to drive the
// kit without a terminal, without real files and without waiting. A
// replaced platform sees every call, the terminal's start-up and restore
// included.
#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace doorkit {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Within the second, from 0 to 999999999. Efficient mode's key wait
  // sleeps until the next whole second by it; a platform that leaves it 0
  // makes that wait a whole second long.
  int nanosecond = 0;
};

struct ConsolePlatform {
  // ---- The terminal ----
  // Sets the modes the console needs (single keys, no echo, no signals from
  // keys) and whatever else the link needs before the first output.
  void (*startUp)();
  // Puts the modes back exactly as they were found. Idempotent, and called
  // from a signal handler too.
  void (*restore)();

  // ---- The caller's link ----
  // Writes all bytes to the caller, or loses them; never fails.
  void (*writeOutput)(const char* bytes, std::size_t count);
  // Waits at most `timeoutNs` (below zero: without limit) for input, ending
  // early on a hang-up (and, where the platform can tell, when the clock of
  // the time of day is set). Returns the number of bytes read, 0 when none
  // came, or -1 when input has ended.
  long (*readInput)(char* buffer, std::size_t capacity, std::int64_t timeoutNs);
  // Columns and rows of the caller's screen; false, with the values left
  // as they were, when the link does not tell them.
  bool (*screenSize)(int& columns, int& rows);

  // ---- Time ----
  // Sleeps, ending early on a hang-up.
  void (*sleep)(std::int64_t nanoseconds);
  std::int64_t (*monotonicNs)();
  TimeOfDay (*timeOfDay)();

  // ---- Hang-up (called from the signal handler) ----
  // A hang-up or termination is pending: every wait ends at once, and from
  // now on output never blocks. What the link does not take within a short
  // while is lost.
  void (*hangUp)();
  // After `nanoseconds` (0: never), SIGHUP once more with si_code SI_TIMER.
  void (*startGraceTimer)(std::int64_t nanoseconds);

  // ---- Files ----
  // Results below zero are the negated system error number (errno).
  // Opens a file for reading: a handle, or a negated error number.
  int (*openFile)(std::string_view path);
  // Bytes read (0 at the end of the file), or a negated error number.
  long (*readFile)(int handle, char* buffer, std::size_t capacity);
  // 0, or a negated error number.
  int (*closeFile)(int handle);
  // True when the status of the entry can be read, following symbolic links.
  bool (*entryExists)(std::string_view path);
};

// The platform of a real process: standard input and output, the system
// clock and the file system.
const ConsolePlatform& ConsoleSystemPlatform();
// Replaces the platform and resets the console's screen and key state to
// those of a fresh start.
void ConsoleUsePlatform(const ConsolePlatform& platform);

}  // namespace doorkit
