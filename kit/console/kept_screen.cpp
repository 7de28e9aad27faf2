// The screen kept cell by cell, told by the output interpreter what it
// prints, erases and scrolls.
//
// A door addresses cells with 8-bit columns and rows, so at most the top
// left 255 by 255 cells of a window are kept, whatever size the caller's
// terminal reports (a telnet client may say 65535 by 65535): the memory
// and the time a clear takes stay bounded. Cells beyond them are never
// known.
#include "doorkit/console.h"

#include <cstdlib>
#include <cstring>

#include "console/state.h"

namespace doorkit {

using namespace detail;

namespace {

constexpr int largestKept = 255;

constexpr Kept unknownCell{0, 0};

KeptScreen& Of(void* context) { return *static_cast<KeptScreen*>(context); }

int Bounded(int size) { return size > largestKept ? largestKept : size; }

// Cells for a screen of that size, the cells that still fit carried over
// where `keep`: false when there is no memory for them (nothing is kept
// then).
bool Fit(KeptScreen& screen, int columns, int rows, bool keep) {
  screen.screenRows = rows;
  const int width = Bounded(columns), height = Bounded(rows);
  if (screen.cells != nullptr && width == screen.width && height == screen.height) {
    if (!keep) screen.Forget();
    return true;
  }
  // Zeroed: every cell unknown, at no cost until it is written.
  Kept* cells = static_cast<Kept*>(
      std::calloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), sizeof(Kept)));
  if (cells == nullptr) {
    std::free(screen.cells);
    screen.cells = nullptr;
    screen.width = screen.height = 0;
    return false;
  }
  if (keep && screen.cells != nullptr) {
    const int rows = height < screen.height ? height : screen.height;
    const int columns = width < screen.width ? width : screen.width;
    for (int y = 1; y <= rows; ++y)
      std::memcpy(cells + static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(width), screen.Row(y),
                  sizeof(Kept) * static_cast<std::size_t>(columns));
  }
  std::free(screen.cells);
  screen.cells = cells;
  screen.width = width;
  screen.height = height;
  return true;
}

void Printed(void* context, int x, int y, unsigned char byte, std::uint8_t attr) {
  KeptScreen& screen = Of(context);
  if (!screen.blind && screen.OnScreen(x, y)) screen.Row(y)[x - 1] = Kept{byte, attr};
}

void PrintedRun(void* context, int x, int y, const char* bytes, std::size_t count, std::uint8_t attr) {
  KeptScreen& screen = Of(context);
  if (screen.blind || y < 1 || y > screen.height || x > screen.width) return;
  std::size_t first = 0;
  if (x < 1) {
    first = static_cast<std::size_t>(1 - x);
    x = 1;
  }
  Kept* cell = screen.Row(y) + (x - 1);
  std::size_t room = static_cast<std::size_t>(screen.width - x + 1);
  for (std::size_t i = first; i < count && room > 0; ++i, --room)
    *cell++ = Kept{static_cast<unsigned char>(bytes[i]), attr};
}

void Erased(void* context, int y, int from, int to, std::uint8_t attr) {
  KeptScreen& screen = Of(context);
  if (screen.blind || y < 1 || y > screen.height) return;
  if (from < 1) from = 1;
  if (to > screen.width) to = screen.width;
  const Kept blank{' ', ScreenBlankAttr(attr)};
  for (int x = from; x <= to; ++x) screen.Row(y)[x - 1] = blank;
}

void Scrolled(void* context, std::uint8_t attr) {
  KeptScreen& screen = Of(context);
  if (screen.blind || screen.height == 0) return;
  std::memmove(screen.cells, screen.Row(2),
               sizeof(Kept) * static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height - 1));
  if (screen.screenRows > screen.height) {
    // The row that moved up into the last one kept was never console.kept.
    Kept* last = screen.Row(screen.height);
    for (int x = 0; x < screen.width; ++x) last[x] = unknownCell;
    return;
  }
  Erased(context, screen.height, 1, screen.width, attr);
}

void Cleared(void* context, std::uint8_t attr) {
  KeptScreen& screen = Of(context);
  screen.blind = false;
  if (screen.height == 0) return;
  // The first row, then copies of it.
  const Kept blank{' ', ScreenBlankAttr(attr)};
  for (int x = 0; x < screen.width; ++x) screen.cells[x] = blank;
  for (int y = 2; y <= screen.height; ++y)
    std::memcpy(screen.Row(y), screen.cells, sizeof(Kept) * static_cast<std::size_t>(screen.width));
}

void Unsure(void* context) { Of(context).Forget(); }

// A window that grew (or kept its height) keeps its rows where they were
// on every terminal: the cells that still fit are still known. One that
// lost rows may have moved them, and the cursor with them (terminals
// differ): nothing is known until the next clear.
void Resized(void* context, int columns, int rows) {
  KeptScreen& screen = Of(context);
  const bool keep = rows >= screen.screenRows;
  // Without memory for the new size nothing is kept from here on (Fit
  // leaves no cells, which every event and ConsoleCellAt take as such).
  Fit(screen, columns, rows, keep);
  if (!keep) screen.blind = true;
}

}  // namespace

bool ConsoleKeepScreen(bool on) {
  if (!on) {
    console.screen.events = nullptr;
    std::free(console.kept.cells);
    console.kept.cells = nullptr;
    console.kept.width = console.kept.height = 0;
    return true;
  }
  if (console.screen.events == &console.kept.events) return true;
  if (!Fit(console.kept, console.screen.width, console.screen.height, false)) return false;
  console.kept.blind = false;
  console.kept.events = {};
  console.kept.events.context = &console.kept;
  console.kept.events.printed = Printed;
  console.kept.events.printedRun = PrintedRun;
  console.kept.events.erased = Erased;
  console.kept.events.scrolled = Scrolled;
  console.kept.events.unsure = Unsure;
  console.kept.events.resized = Resized;
  console.kept.events.cleared = Cleared;
  console.screen.events = &console.kept.events;
  return true;
}

bool ConsoleScreenKept() { return console.screen.events == &console.kept.events && console.kept.cells != nullptr; }

ConsoleCell ConsoleCellAt(int x, int y) {
  if (!ConsoleScreenKept() || !console.kept.OnScreen(x, y)) return {};
  const Kept& cell = console.kept.Row(y)[x - 1];
  if (cell.character == 0) return {};
  return {cell.character, cell.attr, true};
}

}  // namespace doorkit
