// The screen kept cell by cell (console.h's ConsoleKeepScreen): its cells
// and what it knows of them. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/screen.h"

namespace doorkit::detail {

// A cell as kept: the character and the attribute. A shown byte is never
// 0, so a character of 0 is a cell not known, and zeroed memory is a
// screen of them.
struct Kept {
  std::uint8_t character;
  std::uint8_t attr;
};

struct KeptScreen {
  Kept* cells = nullptr;
  // The cells kept, and the rows the screen has (more, on a window taller
  // than what is kept).
  int width = 0;
  int height = 0;
  int screenRows = 0;
  // The window lost rows: where the terminal put them, and the cursor, is
  // not known, and nothing is until the next clear.
  bool blind = false;
  // What the interpreter tells it, with this record as their context.
  ScreenEvents events;

  Kept* Row(int y) { return cells + static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(width); }
  bool OnScreen(int x, int y) const { return x >= 1 && y >= 1 && x <= width && y <= height; }
  std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
  void Forget() {
    if (cells != nullptr) std::memset(cells, 0, sizeof(Kept) * Count());
  }
};

}  // namespace doorkit::detail
