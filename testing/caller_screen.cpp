// The screen as the caller's terminal shows it, drawn from the bytes a door
// wrote. The console's own output interpreter follows the bytes (cursor,
// attribute, sequences split anywhere), exactly as it does for the caller;
// this file only puts the characters it prints into cells, and does what it
// leaves to the terminal: scrolling at the bottom, and erasing.
#include <string_view>

#include "doorkit/testing.h"

#include "screen.h"

namespace doorkit::test {

namespace {

using detail::ScreenModel;
using detail::ScreenParse;

struct Cells {
  CallerScreen& screen;

  void Put(int x, int y, char c, std::uint8_t attr) {
    screen.text[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = c;
    screen.attr[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = attr;
  }
  // Erased cells keep the background in force, as terminals fill them.
  void Erase(int x, int y, std::uint8_t attr) {
    Put(x, y, ' ', static_cast<std::uint8_t>((attr & 0x70) | 0x07));
  }
  void EraseRow(int y, int from, int to, std::uint8_t attr) {
    for (int x = from; x <= to; ++x) Erase(x, y, attr);
  }
  void ScrollUp() {
    screen.text.erase(screen.text.begin());
    screen.text.emplace_back(static_cast<std::size_t>(screen.columns), ' ');
    screen.attr.erase(screen.attr.begin());
    screen.attr.emplace_back(static_cast<std::size_t>(screen.columns), std::uint8_t{7});
  }
};

int Param(const ScreenModel& model, int fallback) {
  return model.paramCount > 0 && model.paramGiven[0] ? model.params[0] : fallback;
}

bool InString(const ScreenModel& model) {
  return model.parse == ScreenParse::string || model.parse == ScreenParse::stringEscape;
}

// What the byte just fed did to the cells, from the interpreter's state
// before (`was`) and after (`now`) it.
void Draw(Cells& cells, const ScreenModel& was, const ScreenModel& now, unsigned char byte) {
  const int width = now.width;
  const int height = now.height;
  const bool lineFeed = byte == '\n' || byte == 0x0B || byte == 0x0C;
  if (lineFeed && !InString(was)) {
    if (was.y == height) cells.ScrollUp();
    return;
  }
  const bool printed = byte >= 0x20 && byte != 0x7F &&
                       (was.parse == ScreenParse::ground || (byte >= 0x80 && !InString(was)));
  if (printed) {
    if (was.pendingWrap && was.y == height) cells.ScrollUp();
    const int x = now.pendingWrap ? now.x : now.x - 1;
    cells.Put(x, now.y, static_cast<char>(byte), was.shownAttr);
    return;
  }
  const bool csiFinal = was.parse == ScreenParse::csi && now.parse == ScreenParse::ground &&
                        byte >= 0x40 && byte <= 0x7E && !was.csiIgnored;
  if (csiFinal && byte == 'J') {
    const int how = Param(now, 0);
    if (how == 0) {  // from the cursor to the end of the screen
      cells.EraseRow(was.y, was.x, width, was.shownAttr);
      for (int y = was.y + 1; y <= height; ++y) cells.EraseRow(y, 1, width, was.shownAttr);
    } else if (how == 1) {  // from the start of the screen to the cursor
      for (int y = 1; y < was.y; ++y) cells.EraseRow(y, 1, width, was.shownAttr);
      cells.EraseRow(was.y, 1, was.x, was.shownAttr);
    } else if (how == 2) {
      for (int y = 1; y <= height; ++y) cells.EraseRow(y, 1, width, was.shownAttr);
    }
  } else if (csiFinal && byte == 'K') {
    const int how = Param(now, 0);
    const int from = how == 0 ? was.x : 1;
    const int to = how == 1 ? was.x : width;
    cells.EraseRow(was.y, from, to, was.shownAttr);
  } else if (was.parse == ScreenParse::escape && byte == 'c') {
    for (int y = 1; y <= height; ++y) cells.EraseRow(y, 1, width, 7);
  }
}

}  // namespace

CallerScreen DrawScreen(std::string_view bytes, int columns, int rows) {
  CallerScreen screen;
  screen.columns = columns < 1 ? 1 : columns;
  screen.rows = rows < 1 ? 1 : rows;
  screen.text.assign(static_cast<std::size_t>(screen.rows),
                     std::string(static_cast<std::size_t>(screen.columns), ' '));
  screen.attr.assign(static_cast<std::size_t>(screen.rows),
                     std::vector<std::uint8_t>(static_cast<std::size_t>(screen.columns), 7));
  Cells cells{screen};
  ScreenModel model;
  detail::ScreenResize(model, screen.columns, screen.rows);
  detail::ScreenOutput nowhere;  // what the interpreter passes on is not needed
  std::uint8_t attr = 7;
  for (char c : bytes) {
    const ScreenModel was = model;
    detail::ScreenFeed(model, attr, static_cast<unsigned char>(c), nowhere);
    nowhere.length = 0;
    Draw(cells, was, model, static_cast<unsigned char>(c));
  }
  screen.cursorX = model.x;
  screen.cursorY = model.y;
  return screen;
}

std::string CallerScreen::Row(int row) const {
  if (row < 1 || row > rows) return {};
  std::string line = text[static_cast<std::size_t>(row - 1)];
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string CallerScreen::Text() const {
  std::string all;
  for (int row = 1; row <= rows; ++row) all += Row(row) + "\n";
  while (all.size() >= 2 && all[all.size() - 1] == '\n' && all[all.size() - 2] == '\n')
    all.pop_back();
  return all;
}

int CallerScreen::CellAttr(int row, int column) const {
  if (row < 1 || row > rows || column < 1 || column > columns) return 7;
  return attr[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

}  // namespace doorkit::test
