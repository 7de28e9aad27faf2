/*
 * Draws text-mode boxes and keeps overlapping windows that may be closed in any order. A Window
 * copies the screen cells it is about to cover, joins a list headed by blocks.topWindow and linked
 * through `below`, then paints its box through PutBox, BoxCell and PutRow. Close takes it out of
 * that list and returns the saved cells, either to the screen or to the saved cells of a window
 * still lying over them. BoxTop, BoxRow and BoxBottom touch no screen: they build frames as
 * strings. For a caller without ANSI a Window does not open, and its Write and Close do nothing.
 */
#include "doorkit/window.h"

#include <algorithm>

#include "doorkit/colortext.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "blocks/state.h"
#include "console/internal.h"
#include "platform/control_byte.h"

namespace doorkit {

constinit detail::BlocksState detail::blocks;

// Only the list's head is dropped: no window is closed and nothing is redrawn.
void detail::BlocksReset() { blocks = BlocksState{}; }

namespace {

// The screen's size, asked once for a whole box or close.
struct ScreenSize {
  int width = ConsoleScreenWidth();
  int height = ConsoleScreenHeight();
};

// Writes `cells` (one row, from column x) where they are on the screen,
// each run of one attribute in one write.
template <class CellAt>
void PutRow(const ScreenSize& screen, int x, int y, int count, CellAt&& cellAt) {
  const int screenWidth = screen.width;
  if (y < 1 || y > screen.height) return;
  // Indexes into the row, clipped to the screen: at x = -1 the first is 2, which is column 1; at x
  // = 75 with 10 cells on 80 columns the last is 5.
  int first = x < 1 ? 1 - x : 0;
  int last = x + count - 1 > screenWidth ? screenWidth - x : count - 1;
  if (first > last) return;
  ConsoleGotoXY(x + first, y);
  char run[256];
  std::size_t length = 0;
  for (int i = first; i <= last; ++i) {
    const ConsoleCell cell = cellAt(i);
    // The run goes out before ConsoleAttr changes, since ConsoleWrite shows it in the attribute in
    // force.
    if (length > 0 && (cell.attr != ConsoleAttr || length == sizeof run)) {
      ConsoleWrite(std::string_view(run, length));
      length = 0;
    }
    if (length == 0) ConsoleAttr = cell.attr;
    run[length++] = static_cast<char>(cell.character);
  }
  if (length > 0) ConsoleWrite(std::string_view(run, length));
}

// The box's cell at (i, j) of `width` by `height`.
ConsoleCell BoxCell(const BoxCharacters& box, std::string_view title, int width, int height,
                    std::uint8_t attr, int i, int j) {
  char c = ' ';
  const bool top = j == 0, bottom = j == height - 1, left = i == 0, right = i == width - 1;
  if (top || bottom) {
    c = left ? (top ? box.topLeft : box.bottomLeft)
             : (right ? (top ? box.topRight : box.bottomRight) : box.horizontal);
    if (top && !left && !right && !title.empty()) {
      // " title ", centred in the top.
      const int inside = width - 2;
      // The title is counted in bytes, plus a blank each side, and cut to fit. "Menu" in a box 20
      // wide: inside 18, shown 6, start 7, so the blanks fall at i = 7 and 12 and the letters at 8
      // to 11.
      const int shown = static_cast<int>(title.size()) + 2 > inside ? inside : static_cast<int>(title.size()) + 2;
      const int start = 1 + (inside - shown) / 2;
      const int k = i - start;
      if (k > 0 && k < shown - 1) c = title[static_cast<std::size_t>(k - 1)];
      else if (k == 0 || k == shown - 1) c = ' ';
      // A control byte would move the cursor, not show.
      if (detail::ControlByte(c)) c = ' ';
    }
  } else if (left || right) {
    c = box.vertical;
  }
  return {static_cast<std::uint8_t>(c), attr, true};
}

// The inside is painted too, as blanks in `attr`. The cursor and ConsoleAttr are left changed, so
// callers set them afterwards.
void PutBox(int x, int y, int width, int height, BoxStyle style, std::uint8_t attr,
            std::string_view title) {
  const BoxCharacters box = BoxCharactersOf(style);
  const ScreenSize screen;
  for (int j = 0; j < height; ++j)
    PutRow(screen, x, y + j, width, [&](int i) { return BoxCell(box, title, width, height, attr, i, j); });
}

}  // namespace

BoxCharacters BoxCharactersOf(BoxStyle style) {
  switch (style) {
    case BoxStyle::single:
      return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
    case BoxStyle::doubled:
      return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
    case BoxStyle::ascii:
      break;
  }
  return {'+', '+', '+', '+', '-', '|'};
}

std::string BoxTop(std::size_t width, BoxStyle style, std::string_view frame, std::string_view title) {
  const BoxCharacters box = BoxCharactersOf(style);
  // The test comes first because the subtraction is unsigned: a width below 2 would wrap to a huge
  // count.
  const std::size_t inside = width < 2 ? 0 : width - 2;
  std::string line(frame);
  line += box.topLeft;
  if (title.empty()) {
    line += Repeat(box.horizontal, inside);
  } else {
    std::string named = " ";
    named += title;
    named += ' ';
    // The title keeps its own codes; the line after it is the frame's again.
    const std::size_t shown = std::min(ShownWidth(named), inside);
    // An odd column goes to the right: with 18 inside and a title 7 wide with its blanks, 5 go
    // left and 6 right.
    const std::size_t left = (inside - shown) / 2;
    line += Repeat(box.horizontal, left);
    line += FitWidth(named, inside);
    line += frame;
    line += Repeat(box.horizontal, inside - shown - left);
  }
  line += box.topRight;
  return line;
}

std::string BoxRow(std::string_view text, std::size_t width, BoxStyle style, std::string_view frame) {
  const BoxCharacters box = BoxCharactersOf(style);
  std::string line(frame);
  line += box.vertical;
  line += PadRight(text, width < 2 ? 0 : width - 2);
  // The text may have changed the colour, so the frame's codes are repeated before the right
  // border.
  line += frame;
  line += box.vertical;
  return line;
}

std::string BoxBottom(std::size_t width, BoxStyle style, std::string_view frame) {
  const BoxCharacters box = BoxCharactersOf(style);
  std::string line(frame);
  line += box.bottomLeft;
  line += Repeat(box.horizontal, width < 2 ? 0 : width - 2);
  line += box.bottomRight;
  return line;
}

// Unlike a Window, this keeps no copy of what it covers, and a size below 2 draws nothing instead
// of being raised to 2. The cursor and attribute end as they were.
void DrawBox(const WindowOptions& box) {
  if (!AnsiCaller() || box.width < 2 || box.height < 2) return;
  detail::ConsoleBeginBlock();
  const detail::ConsoleOwnDrawing own;
  const std::uint8_t savedAttr = ConsoleAttr;
  const detail::ConsoleSpot saved = detail::ConsoleHere();
  PutBox(box.x, box.y, box.width, box.height, box.style, box.attr, box.title);
  ConsoleAttr = savedAttr;
  detail::ConsoleBackTo(saved);
  detail::ConsoleEndBlock();
}

Window::Window(const WindowOptions& box)
    : x(box.x), y(box.y), width(box.width < 2 ? 2 : box.width), height(box.height < 2 ? 2 : box.height),
      attr(box.attr) {
  if (!AnsiCaller()) return;
  const detail::ConsoleSpot spot = detail::ConsoleHere();
  cursorX = spot.x;
  cursorY = spot.y;
  cursorWrap = spot.pendingWrap;
  wrapByte = spot.wrapByte;
  wrapAttr = spot.wrapAttr;
  openedAttr = ConsoleAttr;
  // Filled before PutBox runs, which overwrites these very cells.
  under.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) Under(x + i, y + j) = ConsoleCellAt(x + i, y + j);
  open = true;
  below = detail::blocks.topWindow;
  detail::blocks.topWindow = this;
  detail::ConsoleBeginBlock();
  const detail::ConsoleOwnDrawing own;
  PutBox(x, y, width, height, box.style, attr, box.title);
  ConsoleGotoXY(InsideLeft(), InsideTop());
  ConsoleAttr = attr;
  detail::ConsoleEndBlock();
}

Window::~Window() { Close(); }

bool Window::Covers(int column, int row) const {
  return column >= x && column < x + width && row >= y && row < y + height;
}

// Takes screen coordinates and finds the cell row by row: for a window at (10, 5), 20 wide, (12,
// 6) is index 1 * 20 + 2 = 22. Nothing is checked here, so the position must be one that Covers
// accepts.
ConsoleCell& Window::Under(int column, int row) {
  return under[static_cast<std::size_t>(row - y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(column - x)];
}

void Window::Close() {
  // The destructor calls this again after an explicit Close, which must then change nothing.
  if (!open) return;
  open = false;
  const detail::ConsoleSpot now = detail::ConsoleHere();
  const std::uint8_t attrNow = ConsoleAttr;
  // Out of the list of open windows; those opened after this one, still
  // open, lie above it.
  Window** link = &detail::blocks.topWindow;
  Window* justAbove = nullptr;
  while (*link != nullptr && *link != this) {
    justAbove = *link;
    link = &(*link)->below;
  }
  // From here on, the list from topWindow down to `below` holds just the windows above this one;
  // the loops over the cells rely on that.
  if (*link == this) *link = below;

  detail::ConsoleBeginBlock();
  const detail::ConsoleOwnDrawing own;
  const ScreenSize screen;
  for (int j = 0; j < height; ++j) {
    const int row = y + j;
    // Each cell goes back on the screen, or, where a window above this one
    // covers it, under the lowest such window: what it will put back.
    int start = 0;
    while (start < width) {
      Window* lowest = nullptr;
      for (Window* w = detail::blocks.topWindow; w != below; w = w->below)
        if (w->Covers(x + start, row)) lowest = w;
      if (lowest != nullptr) {
        // If A was opened first and B overlaps it, closing A puts A's saved cells into B's where
        // they overlap. B's later Close then shows what lay under A, not A's remains.
        lowest->Under(x + start, row) = Under(x + start, row);
        ++start;
        continue;
      }
      int end = start + 1;
      while (end < width) {
        bool covered = false;
        for (Window* w = detail::blocks.topWindow; w != below; w = w->below)
          if (w->Covers(x + end, row)) covered = true;
        if (covered) break;
        ++end;
      }
      // PutRow counts from `start`, so its cell i is column x + start + i.
      PutRow(screen, x + start, row, end - start, [&](int i) { return Under(x + start + i, row); });
      start = end;
    }
  }
  if (justAbove != nullptr) {
    // A window above is still open: the cursor stays with it, and what
    // this one would have put back is that window's to put back.
    justAbove->cursorX = cursorX;
    justAbove->cursorY = cursorY;
    justAbove->cursorWrap = cursorWrap;
    justAbove->wrapByte = wrapByte;
    justAbove->wrapAttr = wrapAttr;
    justAbove->openedAttr = openedAttr;
    // Putting the cells back moved the cursor and changed ConsoleAttr, so both return to their
    // values on entry.
    ConsoleAttr = attrNow;
    detail::ConsoleBackTo(now);
  } else {
    ConsoleAttr = openedAttr;
    detail::ConsoleBackTo({cursorX, cursorY, cursorWrap, wrapByte, wrapAttr});
  }
  detail::ConsoleEndBlock();
}

// Column and row count from 1 inside the border, and a start outside it writes nothing. The text
// is fitted to the rest of the row: from column 5 of 18, 14 columns are left. The cursor is not
// put back.
void Window::Write(int column, int row, std::string_view text) {
  if (!open || column < 1 || row < 1 || column > InsideWidth() || row > InsideHeight()) return;
  detail::ConsoleBeginBlock();
  const detail::ConsoleOwnDrawing own;
  ConsoleGotoXY(InsideLeft() + column - 1, InsideTop() + row - 1);
  ConsoleAttr = attr;
  PipeWriteAdding(FitWidth(text, static_cast<std::size_t>(InsideWidth() - column + 1)));
  detail::ConsoleEndBlock();
}

}  // namespace doorkit
