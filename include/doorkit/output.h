// Text output, pipe codes and colour.
//
// Raw output writes bytes as they are. Pipe output acts on pipe codes: a bar
// followed by two characters.
//
//   |00 to |15   foreground colour 0 to 15, on the background in force
//   |16 to |23   background colour 0 to 7, under the foreground in force
//   |CL          clear the screen (ClearScreen)
//   |CR          a line end (counts one line)
//
// "In force" means as the call began: every code of one call uses the
// colours of ConsoleAttr taken once at its start. A bar followed by anything
// else is written as it is. Colour, cursor and erase-to-end-of-line
// sequences go only to ANSI callers (Session.emulation exactly 1); clearing,
// line ends and backspaces go to every caller.
//
// Texts of any length are written whole. Where a line end is added to a
// text of up to 255 bytes, the two are cut at 255 together (a text of 254
// bytes gets the CR alone, one of 255 no line end at all); a longer text is
// written whole and then its line end. What a call writes has reached the caller's link when it returns
// (console.h says how it is passed on): pipe output hands the console one
// byte at a time, which the default mode writes to the link byte by byte
// and efficient mode gathers into one write.
#pragma once

#include "language.h"

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

void RawWrite(std::string_view text);
// RawWrite of text and "\r\n"; one more line in Session.lineCount.
void RawWriteLn(std::string_view text);
void PipeWrite(std::string_view text);
// PipeWrite of text and "\r\n"; one more line in Session.lineCount.
void PipeWriteLn(std::string_view text);

// Text from outside the door (an alias, another caller's line, a name read
// from a file), written as text: every byte as it stands, pipe codes shown
// as typed, but each control byte (below 32, and 127), which would move the
// cursor or begin a sequence, shown as "?". TextWriteLn adds a line end, as
// RawWriteLn does. (colortext.h has the same for pipe text.)
void TextWrite(std::string_view outside);
void TextWriteLn(std::string_view outside);

// Clears the screen for every caller; Session.lineCount becomes 1.
void ClearScreen();
// Backspace, space, backspace, `count` times: blanks what lies left of the
// cursor.
void EraseBack(std::uint8_t count);
// Foreground 0-15 and background 0-7; a number out of range sends nothing
// for its half.
void SetColor(std::uint8_t fg, std::uint8_t bg);

// ---- Colours beyond the sixteen ----
//
// An RGB colour goes to an ANSI caller as the nearest of the sixteen first
// (as SetColor sends it, which every terminal shows), then, to CTerm, in
// CTerm's own form (ESC [ 1 ; r ; g ; b t, and 0 for the background) and,
// to a terminal the door says takes them, in xterm's 24-bit form (ESC [ 38
// ; 2 ; r ; g ; b m, and 48): each caller sees the best its terminal has. It
// lasts until the door's colour changes (SetColor, a pipe code, ConsoleAttr
// set to another); a dark foreground's colour resets the background (as
// SetColor's does), so set an RGB background after the foreground. The
// adding writer's |$RRGGBB and |%RRGGBB codes send them (colortext.h). The
// session's end resets the colours.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
// The nearest of the sixteen colours (0 to 15), and of the eight
// backgrounds (0 to 7), as a VGA shows them.
std::uint8_t NearestColor(Rgb colour);
std::uint8_t NearestBackground(Rgb colour);
void SetRgbForeground(Rgb colour);
void SetRgbBackground(Rgb colour);
// The caller's terminal, not known to be CTerm, takes xterm's 24-bit
// colours (no terminal tells it: the door's word, or its sysop's). Off at
// the start.
void SetTrueColorTerminal(bool takes);

// Cursor to column x, row y (from 1).
void MoveCursor(std::uint8_t x, std::uint8_t y);
void ClearToEol();
// Writes text at column x, row y in attribute attr, then puts the cursor and
// ConsoleAttr back. For every caller; Session.lineCount is not changed.
void StatusWrite(std::uint8_t x, std::uint8_t y, std::string_view text,
                 std::uint8_t attr);

// `value` in decimal, with "-" before a negative value: any whole number,
// up to 64 bits (an int, a long gold count, a std::size_t).
Text IntToStr(std::int32_t value);
Text IntToStr(std::int64_t value);
Text IntToStr(std::uint64_t value);

template <std::integral Number>
  requires(!std::same_as<Number, bool> && !std::same_as<Number, std::int32_t> &&
           !std::same_as<Number, std::int64_t> && !std::same_as<Number, std::uint64_t>)
Text IntToStr(Number value) {
  if constexpr (std::is_signed_v<Number>)
    return IntToStr(static_cast<std::int64_t>(value));
  else
    return IntToStr(static_cast<std::uint64_t>(value));
}

// The colour numbers of an attribute such as ConsoleAttr: the foreground
// (bits 0-3, 0 to 15) and the background (bits 4-6, 0 to 7).
constexpr std::uint8_t ForegroundOf(std::uint8_t attr) { return attr & 0x0F; }
constexpr std::uint8_t BackgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }

}  // namespace doorkit

#pragma GCC visibility pop
