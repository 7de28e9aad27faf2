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

// The readers, each returning 0, 1 or 2. On 1 `Session` is unchanged.
OpenResult ReadDoor32Sys(std::string_view path);
OpenResult ReadDoorSys(std::string_view path);
OpenResult ReadChainTxt(std::string_view path);
OpenResult ReadDorinfo(std::string_view path);

// StrToInt and UpperString, which the readers use, are in text.h.

}  // namespace doorkit

#pragma GCC visibility pop
