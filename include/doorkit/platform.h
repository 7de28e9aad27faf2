// The platform: what the kit needs of the machine, at the bottom of the kit.
//
// Three tables, one for each reason the machine's side changes:
//
// - the link (LinkPlatform): the caller's terminal or connection, its modes,
//   reading and writing, its window size, a hang-up;
// - the clock (ClockPlatform): sleeping, the monotonic clock, the local time
//   of day, the hang-up grace timer;
// - the files (FilePlatform): text files read by the line reader and the
//   file display, and the door's data files shared by every node.
//
// The console reaches the link and the clock only through these tables, and
// every file the kit opens goes through the files table. A real process has
// the system's (SystemLink, SystemClock, SystemFiles); tests put in their own
// (doorkit::testing's fake platform does) to drive the kit without a
// terminal, without real time and with any file failing on cue.
#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// The local date.
struct LocalDate {
  int year = 1970;
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 4;  // 0 Sunday, 1 Monday, ... 6 Saturday
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Within the second, from 0 to 999999999. Efficient mode's key wait
  // sleeps until the next whole second by it; a platform that leaves it 0
  // makes that wait a whole second long.
  int nanosecond = 0;
};

// ---- The caller's link ------------------------------------------------------

struct LinkPlatform {
  // Sets the modes the console needs (single keys, no echo, no signals from
  // keys) and whatever else the link needs before the first output.
  void (*startUp)();
  // Puts the modes back exactly as they were found. Idempotent, and called
  // from a signal handler too.
  void (*restore)();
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
  // Called from the signal handler: a hang-up or termination is pending.
  // Every wait (for input, and the clock's sleep) ends at once from now on,
  // and output never blocks again: what the link does not take within a
  // short while is lost.
  void (*noteHangUp)();
};

// ---- The clock --------------------------------------------------------------

struct ClockPlatform {
  // Makes ready what the clock needs (the grace timer) before the first
  // wait.
  void (*startUp)();
  // Sleeps, ending early once a hang-up is pending.
  void (*sleep)(std::int64_t nanoseconds);
  std::int64_t (*monotonicNs)();
  TimeOfDay (*timeOfDay)();
  // After `nanoseconds` (0: never), SIGHUP once more with si_code SI_TIMER.
  // Called from the signal handler.
  void (*startGraceTimer)(std::int64_t nanoseconds);
  // The local date, which changes at midnight with timeOfDay. A table
  // without it (a door's own, from before it was asked for) gets the
  // system's date.
  LocalDate (*localDate)() = nullptr;
  // The moment, in whole seconds since 1970-01-01 00:00 UTC. A table
  // without it gets the system's.
  std::int64_t (*utcSeconds)() = nullptr;
};

// ---- Files ------------------------------------------------------------------

// What the files table tells of an open file, or of what stands at a path.
struct FileInfo {
  bool regular = false;     // a plain file (not a FIFO, device or socket)
  std::int64_t size = 0;    // in bytes
  unsigned permissions = 0;  // the mode's permission bits (07777)
  bool folder = false;      // a directory
  bool link = false;        // a symbolic link (told by pathInfo, which never follows one)
  bool fifo = false;        // a FIFO
  // The last change of its contents, in whole seconds since 1970 UTC, by
  // the file system's clock.
  std::int64_t modified = 0;
  // Which file it is: the same two numbers for every name and handle of
  // one file, and for no other file while it exists (0 and 0: not told).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Results below zero are the negated system error number (errno); no call
// ever blocks on a FIFO or follows a symbolic link it was not asked to.
struct FilePlatform {
  // ---- Reading ----
  // Opens a file for reading: a handle, or a negated error number. A
  // directory gives -EISDIR; a FIFO opens without waiting for a writer.
  int (*openFile)(std::string_view path);
  // Bytes read (0 at the end of the file), or a negated error number.
  long (*readFile)(int handle, char* buffer, std::size_t capacity);
  // The same from `offset`, without moving the handle's own position.
  long (*readFileAt)(int handle, char* buffer, std::size_t capacity, std::int64_t offset);
  // 0, or a negated error number.
  int (*fileInfo)(int handle, FileInfo& info);
  // 0, or a negated error number.
  int (*closeFile)(int handle);
  // True when the status of the entry can be read, following symbolic links.
  bool (*entryExists)(std::string_view path);

  // ---- Data files shared by every node ----
  // Opens (creating it where it is missing) the lock file at `path` for a
  // lock shared with readers or (`forChange`) an exclusive one: a handle
  // for closeFile, or a negated error number. A symbolic link there is
  // never followed: -ELOOP.
  int (*openLock)(std::string_view path, bool forChange);
  // Takes the lock of an openLock handle, waiting for whoever holds it: 0,
  // or a negated error number (-EINTR when a signal ended the wait).
  int (*lock)(int handle, bool exclusive);
  // Writes `bytes` as a new file at `path`, beside the one it will
  // replace: whatever stands there is removed, never opened or followed;
  // the new file gets `permissions` (below zero: the process's umask), and
  // is on the disk before this returns 0. On failure nothing is left there.
  int (*writeBeside)(std::string_view path, const char* bytes, std::size_t count, int permissions);
  // Renames `from` over `to` as one step, and puts the rename on the disk.
  int (*replaceFile)(std::string_view from, std::string_view to);
  int (*removeFile)(std::string_view path);

  // ---- Logs ----
  // Opens a file to append to, creating it (mode 0640, less the umask) where
  // it is missing, without waiting (a FIFO with no reader fails, -ENXIO): a
  // handle for appendFile and closeFile, or a negated error number.
  int (*openAppend)(std::string_view path) = nullptr;
  // Appends `bytes` in one write, never waiting: what the handle cannot
  // take at once is not written. A file that takes only a part (its disk
  // is full) has the part taken back: the bytes are in the file whole or
  // not at all. Handle 2 is standard error. The bytes written (all of
  // them), or a negated error number.
  long (*appendFile)(int handle, const char* bytes, std::size_t count) = nullptr;

  // ---- Folders, FIFOs and records in place (the room, the league) ----
  // A table without these (a door's own, from before they were asked for)
  // gets the system's for them.
  //
  // Makes a folder (`permissions`, less the umask): 0, or a negated error
  // number (-EEXIST where anything stands at `path`).
  int (*makeFolder)(std::string_view path, unsigned permissions) = nullptr;
  // Calls `each` (with `context`) for every name in the folder but "." and
  // "..", in no order: 0, or a negated error number.
  int (*listFolder)(std::string_view path, void (*each)(void* context, std::string_view name), void* context) = nullptr;
  // What stands at `path`, a symbolic link not followed (`link`): 0, or a
  // negated error number (-ENOENT where nothing does).
  int (*pathInfo)(std::string_view path, FileInfo& info) = nullptr;
  // Whether this process may read (`writing`: and write) the file or
  // folder at `path`: 0, or a negated error number.
  int (*mayUse)(std::string_view path, bool writing) = nullptr;
  // Renames `from` to `to` as one step (what stands at `to` is replaced;
  // -EXDEV across file systems); nothing flushed.
  int (*renameFile)(std::string_view from, std::string_view to) = nullptr;
  // Gives the file `from` a second name `to`, as one step: -EEXIST where
  // anything stands at `to`.
  int (*linkFile)(std::string_view from, std::string_view to) = nullptr;
  // Opens a file to read or change in place (`how`: openForChange,
  // openMaking, openFresh, openEmptied), never following a symbolic link
  // and never waiting: a handle, or a negated error number.
  int (*openInPlace)(std::string_view path, int how, unsigned permissions) = nullptr;
  // Writes `count` bytes at `offset` (below zero: where the handle stands),
  // in one write, never waiting on a FIFO: the bytes written, or a negated
  // error number (-EAGAIN: a FIFO that is full).
  long (*writeFileAt)(int handle, const char* bytes, std::size_t count, std::int64_t offset) = nullptr;
  // Puts what was written to the handle on the disk: 0, or a negated error.
  int (*flushFile)(int handle) = nullptr;
  // Takes the lock of a handle (openLock's or openInPlace's) without
  // waiting: 0, or -EWOULDBLOCK where another holds it.
  int (*tryLock)(int handle, bool exclusive) = nullptr;
  // Makes a FIFO; opens its reading end, or its writing end (-ENXIO where
  // nobody reads it), never waiting and never following a symbolic link.
  int (*makeFifo)(std::string_view path, unsigned permissions) = nullptr;
  int (*openFifo)(std::string_view path, bool writing) = nullptr;
  // Sets the file's `modified` time (seconds since 1970 UTC): 0, or a
  // negated error number.
  int (*setModified)(std::string_view path, std::int64_t seconds) = nullptr;

  // openInPlace's `how`, or'ed: read and write (else read only); made where
  // missing; made only where nothing stands (-EEXIST else); emptied.
  static constexpr int openForChange = 1, openMaking = 2, openFresh = 4, openEmptied = 8;
};

// The system's tables: the caller on standard input and output, the system
// clock, the file system.
const LinkPlatform& SystemLink();
const ClockPlatform& SystemClock();
const FilePlatform& SystemFiles();

// Put another table under the kit; each is copied. Only the table is
// swapped: nothing is started or restored, and the console keeps its state
// (ConsoleReset, in console.h, gives it a fresh one).
void UseLinkPlatform(const LinkPlatform& link);
void UseClockPlatform(const ClockPlatform& clock);
void UseFilePlatform(const FilePlatform& files);

// ---- The one table of earlier versions ----------------------------------------
//
// The link, the clock and the files for reading in one table, as doors
// built on earlier versions of the kit give it. ConsoleUsePlatform puts its
// parts in place of the three tables' (the files table's other entries stay
// the system's) and resets the console (ConsoleReset).
struct ConsolePlatform {
  void (*startUp)();
  void (*restore)();
  void (*writeOutput)(const char* bytes, std::size_t count);
  long (*readInput)(char* buffer, std::size_t capacity, std::int64_t timeoutNs);
  bool (*screenSize)(int& columns, int& rows);
  void (*sleep)(std::int64_t nanoseconds);
  std::int64_t (*monotonicNs)();
  TimeOfDay (*timeOfDay)();
  void (*hangUp)();  // LinkPlatform::noteHangUp
  void (*startGraceTimer)(std::int64_t nanoseconds);
  int (*openFile)(std::string_view path);
  long (*readFile)(int handle, char* buffer, std::size_t capacity);
  int (*closeFile)(int handle);
  bool (*entryExists)(std::string_view path);
};

// The system's tables, as one.
const ConsolePlatform& ConsoleSystemPlatform();
void ConsoleUsePlatform(const ConsolePlatform& platform);

}  // namespace doorkit

#pragma GCC visibility pop
