// What the kit's other layers use of the session beyond session.h. Not
// installed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/text.h"

namespace doorkit::detail {

// MinutesLeft for a minute of day already read: a key wait reads the clock
// once a pass.
std::int16_t MinutesLeftAt(std::int16_t minuteOfDay);

// `a` and `b` the same, the case of "a" to "z" aside (names: a character
// set's, a font's).
bool SameLetters(std::string_view a, std::string_view b);

// The session layer as a fresh process has it: the record with its
// initial values (the hooks empty: InitDoorKit fills them), the session
// clock unset, no log file chosen or open, no data directory.
void SessionReset();

// Caller text in UTF-8 (a drop file's, a login name) as the kit keeps
// caller text: one CP437 byte a character, '?' for one CP437 lacks. The
// text is valid UTF-8.
void Cp437FromUtf8(Text& into, std::string_view text);
void Cp437FromUtf8(NameText& into, std::string_view text);

// Acts on what a BBSDEV.DRP just read states: the link, the character
// set, the window size, the terminal.
void ActOnBbsDev();

// A line for the sysop: DoorLog's, and on standard error too where the
// log is a file.
void LogAndTell(std::string_view text);

// A line for the sysop's log where one is named (DOORKIT_LOG, SetLogFile),
// made where it is missing; nothing where lines go to standard error, which
// has been told already.
void ToSysopLog(std::string_view text);

}  // namespace doorkit::detail
