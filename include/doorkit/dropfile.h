// Opening a session from a drop file.
//
// The board names a drop file on the door's command line. `OpenSession`
// tells its format from the upper-cased path (DOOR.SYS, CHAIN.TXT, DORINFOn.DEF
// or DOOR32.SYS, tested in that order anywhere in the path), lets that
// format's reader fill `Session`, and on success starts the session clock
// with the caller's minutes.
//
// All readers share one set of rules: a line ends at LF, CR or CR LF; a line
// longer than its field keeps its first bytes; a short file gives empty text
// and 0 for its missing lines; numbers are read with StrToInt; I/O errors
// are told only after the file is closed, and the fields stored before stay.
#pragma once

#include "language.h"

#include <cstdint>
#include <string_view>

#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

using OpenResult = std::uint8_t;

constexpr OpenResult dropFileOpened = 0;       // read; session clock started
constexpr OpenResult dropFileNotFound = 1;     // could not be opened
constexpr OpenResult dropFileReadError = 2;    // I/O error while read or closed
constexpr OpenResult dropFileUnknownType = 3;  // the path names no format
constexpr OpenResult commPortFailed = 4;       // never produced by the kit

// `path` is used as text of at most 255 bytes.
OpenResult OpenSession(std::string_view path);

// ---- BBSDEV.DRP ----
//
// The drop file boards write today (ENiGMA½, BinktermPHP, ANetBBS): 19
// lines of UTF-8 that state the link, the character set, the window size,
// the CTerm version, a key for the caller and the moment of the forced
// logoff. The board names it in the environment variable BBSDEV_DRP.
// OpenSession reads it when the path names BBSDEV.DRP (any case, after
// the four older names); OpenSessionFromEnvironment reads the file
// BBSDEV_DRP names, for a door started with no drop file.
//
// It is read strictly by the format's rules: CR LF or LF line ends, a last
// line without its line end, and lines past the 19th (a later 1.x) are
// taken; a byte-order mark, a CR without its LF, bytes that are not UTF-8,
// a missing line, an empty field the format requires, a flag other than Y
// or N, a logoff time not in UTC as 2026-08-29T20:00:00Z or already past
// (by the clock table's ConsoleUtcSeconds), a communications type other
// than local, stdio or socket (serial, winserial, uart and fossil are
// refused by name), a parameter for local or stdio, or a version other
// than 1.x give dropFileReadError: the fields stored before the line stay,
// and the line and what is wrong go to the log and to standard error.
//
// The fields go into Session (session.h): local is commType 0 with
// localMode, stdio commType 0, socket commType 2 with the descriptor in
// commHandle; the alias (also realName), access level, height
// (screenLines, at most 255), ANSI flag, node and board software (bbsName)
// into the fields every format fills; the rest into fields of their own.
// minutesLeft counts to the minute of the logoff, or is unlimitedMinutes
// where no logoff time is given.
//
// Once it is read, the session acts on it: the socket becomes the caller's
// link (the kit speaks telnet on it, as on the caller's own connection),
// UTF-8 mode is on for "UTF-8" and off for "IBM437" (or "cp437", "437")
// with no probe needed (ConsoleUtf8Decided), any other character set gets
// ASCII stand-ins for every caller; the window size is the file's where
// the link tells none; a CTerm version makes the caller's terminal known
// (ConsoleTerminal). The sysop's variables (DOORKIT_LINK, DOORKIT_UTF8,
// DOORKIT_ASCII, DOORKIT_TERMINAL) win over all of it.
OpenResult ReadBbsDevDrp(std::string_view path);
// The session from the file BBSDEV_DRP names: as OpenSession; 1 when the
// variable is not set (or the file cannot be opened).
OpenResult OpenSessionFromEnvironment();
// The minutes of a session with no forced logoff: longer than any call.
constexpr std::uint16_t unlimitedMinutes = 30000;

// ---- Local mode ----
//
// The sysop at the keyboard (or a door author playing their own game), in
// their own terminal, with no drop file: the alias given, else the login
// name (LOGNAME, else the user's own entry); the minutes given (at most
// unlimitedMinutes); an ANSI caller on node 0, localMode set; the
// terminal's window size; the character set the locale's (LC_ALL,
// LC_CTYPE or LANG): UTF-8 mode where it is UTF-8, Session.charset
// "UTF-8" or "IBM437", stated as BBSDEV.DRP states it (no probe needed). Every limit, the log and the data
// files then behave as for a caller. Opens the session as OpenSession does
// (the session clock started); always dropFileOpened.
struct LocalCaller {
  std::string_view alias = {};
  std::uint16_t minutes = 60;
};
OpenResult OpenLocalSession(const LocalCaller& caller = {});

// The readers, each returning 0, 1 or 2. On 1 `Session` is unchanged.
OpenResult ReadDoor32Sys(std::string_view path);
OpenResult ReadDoorSys(std::string_view path);
OpenResult ReadChainTxt(std::string_view path);
OpenResult ReadDorinfo(std::string_view path);

// StrToInt and UpperString, which the readers use, are in text.h.

}  // namespace doorkit

#pragma GCC visibility pop
