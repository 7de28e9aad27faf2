// The screen as the caller's terminal shows it, drawn from the bytes a door
// wrote: the console's output interpreter follows them (cursor, attribute,
// sequences split anywhere) and tells what it prints, erases and scrolls;
// this file puts that into cells. The output fuzz target checks the cells
// against a real terminal emulator's.
#include <string_view>

#include "doorkit/testing.h"

#include "console/cp437.h"
#include "console/screen.h"

namespace doorkit::test {

namespace {

struct Cells {
  CallerScreen& screen;

  static Cells& Of(void* context) { return *static_cast<Cells*>(context); }

  void Put(int x, int y, char c, std::uint8_t attr) {
    screen.text[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = c;
    screen.attr[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = attr;
  }
  // Erased cells keep the background in force, as terminals fill them.
  static std::uint8_t Blank(std::uint8_t attr) { return detail::ScreenBlankAttr(attr); }

  static void Printed(void* context, int x, int y, unsigned char byte, std::uint8_t attr) {
    Of(context).Put(x, y, static_cast<char>(byte), attr);
  }
  static void Erased(void* context, int y, int from, int to, std::uint8_t attr) {
    for (int x = from; x <= to; ++x) Of(context).Put(x, y, ' ', Blank(attr));
  }
  static void Scrolled(void* context, std::uint8_t attr) {
    CallerScreen& screen = Of(context).screen;
    screen.text.erase(screen.text.begin());
    screen.text.emplace_back(static_cast<std::size_t>(screen.columns), ' ');
    screen.attr.erase(screen.attr.begin());
    screen.attr.emplace_back(static_cast<std::size_t>(screen.columns), Blank(attr));
  }
  static void Unsure(void* context) { Of(context).screen.exact = false; }
};

// For a UTF-8 caller: the CP437 byte whose character the UTF-8 sequence at
// `bytes` shows, and its length; 0 where it is none (the byte is then taken
// as it is).
std::size_t Cp437Sequence(std::string_view bytes, unsigned char& byte) {
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : (lead >= 0xE0 && lead <= 0xEF ? 3 : 0);
  if (length == 0 || bytes.size() < length) return 0;
  std::uint32_t codePoint = lead & (length == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (at(i) & 0x3F);
  }
  if (length == 3 && codePoint < 0x800) return 0;  // overlong
  const int found = detail::Cp437FromUnicode(codePoint);
  if (found < 0) return 0;
  byte = static_cast<unsigned char>(found);
  return length;
}

}  // namespace

CallerScreen DrawScreen(std::string_view bytes, int columns, int rows, bool utf8) {
  return DrawScreen(bytes, {.columns = columns, .rows = rows, .utf8 = utf8});
}

CallerScreen DrawScreen(std::string_view bytes, const DrawOptions& options) {
  CallerScreen screen;
  screen.columns = options.columns < 1 ? 1 : options.columns;
  screen.rows = options.rows < 1 ? 1 : options.rows;
  const bool cterm = options.terminal == Terminal::cterm;
  const bool utf8 = options.utf8 && !cterm;
  screen.text.assign(static_cast<std::size_t>(screen.rows),
                     std::string(static_cast<std::size_t>(screen.columns), ' '));
  screen.attr.assign(static_cast<std::size_t>(screen.rows),
                     std::vector<std::uint8_t>(static_cast<std::size_t>(screen.columns), 7));
  detail::ScreenModel model;
  detail::ScreenResize(model, screen.columns, screen.rows);
  model.cterm = cterm;
  model.wrapAtOnce = cterm;
  Cells cells{screen};
  detail::ScreenEvents events{&cells, Cells::Printed, Cells::Erased, Cells::Scrolled, Cells::Unsure};
  model.events = &events;
  detail::ScreenOutput nowhere;  // what the interpreter passes on is not needed
  std::uint8_t attr = 7;
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = utf8 && byte >= 0x80 ? Cp437Sequence(bytes.substr(i), byte) : 0;
    i += length > 0 ? length : 1;
    detail::ScreenFeed(model, attr, byte, nowhere);
    nowhere.length = 0;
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
