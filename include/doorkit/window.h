// Boxes and windows.
//
// A box is drawn in one of three styles: single lines, double lines (both
// CP437, which ASCII stand-ins and UTF-8 mode carry to any caller), or
// ASCII ("+", "-", "|"). In the flow of text, for any caller, a box is a
// run of lines: BoxTop, a BoxRow for each line inside, BoxBottom, each
// written with PipeWriteAddingLn (colortext.h). At a place on the screen
// (ANSI callers) DrawBox draws it whole.
//
// A Window is a box drawn over what the screen shows, a pop-up over a game
// board: closing it puts back what was under it, cell for cell (character
// and colour), and the cursor and ConsoleAttr as they were when it opened.
// What lay under it comes from the screen the console keeps
// (ConsoleKeepScreen, in console.h), which the door turns on before it
// draws; without it, a closed window leaves its cells blank. Windows may
// overlap and be closed in any order: each close puts back what would show
// had that window never opened, and the windows still open stay on top
// (closing one that lies under another leaves the cursor and ConsoleAttr
// with the one above, which puts back those this one kept).
//
// Windows are for ANSI callers; for any other caller a window draws and
// puts back nothing (IsOpen is false), and the door shows its text in the
// flow instead.
#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"

#pragma GCC visibility push(default)

namespace doorkit {

enum class BoxStyle : std::uint8_t { single, doubled, ascii };

// The characters of a box: its corners, its top and bottom, its sides.
struct BoxCharacters {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
BoxCharacters BoxCharactersOf(BoxStyle style);

// The lines of a box `width` columns wide, as pipe text. `frame` (pipe
// codes, may be empty) goes before each piece of the frame, so that it has
// its own colour; `title` stands in the top, centred; the text of a row is
// padded (or cut) to the inside, width - 2 columns.
std::string BoxTop(std::size_t width, BoxStyle style, std::string_view frame = {},
                   std::string_view title = {});
std::string BoxRow(std::string_view text, std::size_t width, BoxStyle style,
                   std::string_view frame = {});
std::string BoxBottom(std::size_t width, BoxStyle style, std::string_view frame = {});

// A box at a place on the screen: column x, row y (from 1) of its top
// left, `width` by `height` cells with its frame (at least 2 by 2), in
// `attr`, the inside blank; `title` (plain text) in its top.
struct WindowOptions {
  int x = 1;
  int y = 1;
  int width = 40;
  int height = 10;
  BoxStyle style = BoxStyle::single;
  std::uint8_t attr = 0x07;
  std::string_view title = {};
};

// The box, drawn whole. Cells off the screen are left out. ANSI callers
// only; the cursor and ConsoleAttr are put back.
void DrawBox(const WindowOptions& box);

class Window {
 public:
  // Draws the box (as DrawBox) and keeps what lay under it.
  explicit Window(const WindowOptions& box);
  // Closes it, if it is still open.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Puts back what lay under the window (once; later calls do nothing).
  void Close();
  bool IsOpen() const { return open; }

  // Pipe text (PipeWriteAdding's, starting in the window's attribute) at
  // column, row of the inside (from 1), cut at the frame; the cursor stays
  // after it.
  void Write(int column, int row, std::string_view text);
  // The inside, in screen columns and rows.
  int InsideLeft() const { return x + 1; }
  int InsideTop() const { return y + 1; }
  int InsideWidth() const { return width - 2; }
  int InsideHeight() const { return height - 2; }

 private:
  int x, y, width, height;
  std::uint8_t attr;
  bool open = false;
  // The cursor at the opening, with a wrap still to come after a full row.
  int cursorX = 1, cursorY = 1;
  bool cursorWrap = false;
  std::uint8_t wrapByte = ' ', wrapAttr = 7;
  std::uint8_t openedAttr = 7;
  // What lay under each cell, row by row.
  std::vector<ConsoleCell> under;
  // The window opened before this one and still open.
  Window* below = nullptr;

  bool Covers(int column, int row) const;
  ConsoleCell& Under(int column, int row);
};

}  // namespace doorkit

#pragma GCC visibility pop
