// Coloured text laid out in columns: a pipe-code writer whose codes add up,
// the width a text shows, padding and centring, repeats.
//
// PipeWriteAdding reads the pipe-code language of PipeWrite (output.h), with
// one difference and one code more:
//
//   - every colour code changes its own half of the colours in force as it
//     is read, so codes add up: "|14|17" is yellow on blue, "|17|14" too;
//   - |#BF names both halves at once as a PC attribute, background B (0 to
//     7) and foreground F (a hexadecimal digit, 0 to F, either case):
//     "|#1E" is yellow on blue, "|#07" light grey on black;
//   - |$RRGGBB and |%RRGGBB are a foreground and a background beyond the
//     sixteen (red, green and blue in hexadecimal, either case), sent as
//     SetRgbForeground and SetRgbBackground send them (output.h):
//     "|$FF8000" is orange on CTerm, and light red elsewhere;
//   - || is a bar as text, which begins no code: "||14" shows "|14".
//
// Colour still goes only to ANSI callers, clearing and line ends to every
// caller; a text may be of any length. The text between codes goes to the
// console a run at a time, not a byte at a time.
//
// Widths are counted in columns as the caller sees them: pipe codes (those
// above), ANSI sequences and other control bytes take none, and every other
// byte takes one (a CP437 byte is one column, also for UTF-8 callers). A
// text for the raw writers (StatusWrite, RawWrite, ConsoleWrite, the
// blocks' texts, AsText's) is measured, padded and cut by the Raw forms
// below: a bar is a byte like any other there, as those writers show it.
#pragma once

#include "language.h"

#include <cstddef>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

void PipeWriteAdding(std::string_view text);
// PipeWriteAdding of text and "\r\n"; one more line in Session.lineCount.
void PipeWriteAddingLn(std::string_view text);

// The columns `text` takes on the caller's screen: a pipe writer's text,
// and a raw writer's (RawWidth, where a code is text).
std::size_t ShownWidth(std::string_view text);
std::size_t RawWidth(std::string_view text);

// `text` in exactly `width` columns: filled out with `fill` on the right, on
// the left, or on both sides (the odd column on the right). A text that
// shows wider loses the shown bytes past `width` columns; its codes and
// sequences are all kept, so the colours it leaves in force stay the same
// (a sequence the text ends in the middle of is left out: the padding after
// it would finish it and vanish into it).
std::string PadRight(std::string_view text, std::size_t width, char fill = ' ');
std::string PadLeft(std::string_view text, std::size_t width, char fill = ' ');
std::string PadCenter(std::string_view text, std::size_t width, char fill = ' ');
// The same for a raw writer's text.
std::string PadRawRight(std::string_view text, std::size_t width, char fill = ' ');
std::string PadRawLeft(std::string_view text, std::size_t width, char fill = ' ');
std::string PadRawCenter(std::string_view text, std::size_t width, char fill = ' ');

// `text` in at most `width` columns: the shown bytes past them left out,
// its codes and sequences all kept.
std::string FitWidth(std::string_view text, std::size_t width);
std::string FitRawWidth(std::string_view text, std::size_t width);

// ---- Text from outside the door ----
//
// A caller's alias from the drop file, another caller's line, a name read
// from a file: text the door did not write, which may hold anything. Shown
// as it stands it could clear the caller's screen or set their window's
// title (an ESC sequence in an alias), or colour what follows it (a pipe
// code). These give it as text that shows as typed, pipe codes and all,
// with every control byte (below 32, and 127) shown as "?", so that none
// is obeyed.

// For the raw writers, StatusWrite, ConsoleWrite and the blocks' texts
// (TextWrite, in output.h, writes it at once).
std::string AsText(std::string_view outside);
// For the adding writer's pipe text (PipeWriteAdding, the padding, boxes,
// windows): each bar doubled besides.
//   PipeWriteAddingLn("|14Welcome, " + AsPipeText(Session.aliasName));
std::string AsPipeText(std::string_view outside);

// `c`, or `piece`, `count` times over.
std::string Repeat(char c, std::size_t count);
std::string Repeat(std::string_view piece, std::size_t count);

}  // namespace doorkit

#pragma GCC visibility pop
