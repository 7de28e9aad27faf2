// The screen kept cell by cell, told by the output interpreter what it
// prints, erases and scrolls.
#include "doorkit/console.h"

#include <cstdlib>
#include <cstring>

#include "console_state.h"

namespace doorkit {

using namespace detail;

namespace {

// A cell as kept: the character, the attribute, and whether it is known.
struct Kept {
  std::uint8_t character;
  std::uint8_t attr;
  bool known;
};

struct KeptScreen {
  Kept* cells = nullptr;
  int width = 0;
  int height = 0;
  ScreenEvents events;
};

constinit KeptScreen kept;

Kept* Row(int y) { return kept.cells + static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(kept.width); }

void Forget() {
  for (int i = 0, n = kept.width * kept.height; i < n; ++i) kept.cells[i] = Kept{' ', 7, false};
}

// Cells for the screen's size: false when there is no memory for them.
bool Fit(int width, int height) {
  if (kept.cells != nullptr && width == kept.width && height == kept.height) return true;
  std::free(kept.cells);
  kept.cells = static_cast<Kept*>(std::malloc(sizeof(Kept) * static_cast<std::size_t>(width) *
                                               static_cast<std::size_t>(height)));
  if (kept.cells == nullptr) {
    kept.width = kept.height = 0;
    return false;
  }
  kept.width = width;
  kept.height = height;
  Forget();
  return true;
}

bool OnScreen(int x, int y) { return x >= 1 && y >= 1 && x <= kept.width && y <= kept.height; }

void Printed(void*, int x, int y, unsigned char byte, std::uint8_t attr) {
  if (OnScreen(x, y)) Row(y)[x - 1] = Kept{byte, attr, true};
}

void PrintedRun(void*, int x, int y, const char* bytes, std::size_t count, std::uint8_t attr) {
  if (y < 1 || y > kept.height || x > kept.width) return;
  std::size_t first = 0;
  if (x < 1) {
    first = static_cast<std::size_t>(1 - x);
    x = 1;
  }
  Kept* cell = Row(y) + (x - 1);
  std::size_t room = static_cast<std::size_t>(kept.width - x + 1);
  for (std::size_t i = first; i < count && room > 0; ++i, --room)
    *cell++ = Kept{static_cast<unsigned char>(bytes[i]), attr, true};
}

void Erased(void*, int y, int from, int to, std::uint8_t attr) {
  if (y < 1 || y > kept.height) return;
  if (from < 1) from = 1;
  if (to > kept.width) to = kept.width;
  // A blank keeps the background it is erased in; its foreground, never
  // seen, is light grey's.
  const std::uint8_t blank = static_cast<std::uint8_t>((attr & 0x70) | 7);
  for (int x = from; x <= to; ++x) Row(y)[x - 1] = Kept{' ', blank, true};
}

void Scrolled(void*, std::uint8_t attr) {
  if (kept.height == 0) return;
  std::memmove(kept.cells, Row(2), sizeof(Kept) * static_cast<std::size_t>(kept.width) *
                                       static_cast<std::size_t>(kept.height - 1));
  Erased(nullptr, kept.height, 1, kept.width, attr);
}

void Unsure(void*) {
  // A new size needs new cells; if there is no memory for them, nothing
  // is kept from here on.
  if (!Fit(console.screen.width, console.screen.height)) {
    console.screen.events = nullptr;
    return;
  }
  Forget();
}

}  // namespace

bool ConsoleKeepScreen(bool on) {
  if (!on) {
    console.screen.events = nullptr;
    std::free(kept.cells);
    kept.cells = nullptr;
    kept.width = kept.height = 0;
    return true;
  }
  if (console.screen.events == &kept.events) return true;
  if (!Fit(console.screen.width, console.screen.height)) return false;
  Forget();
  kept.events.printed = Printed;
  kept.events.printedRun = PrintedRun;
  kept.events.erased = Erased;
  kept.events.scrolled = Scrolled;
  kept.events.unsure = Unsure;
  console.screen.events = &kept.events;
  return true;
}

bool ConsoleScreenKept() { return console.screen.events == &kept.events; }

ConsoleCell ConsoleCellAt(int x, int y) {
  if (!ConsoleScreenKept() || !OnScreen(x, y)) return {};
  const Kept& cell = Row(y)[x - 1];
  return {cell.character, cell.attr, cell.known};
}

}  // namespace doorkit
