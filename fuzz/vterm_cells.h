// What the fuzz targets that hold the kit against libvterm share: the PC
// attribute a libvterm cell is shown in (bold read as bright).
#pragma once

#include <vterm.h>

#include <cstdint>

namespace fuzzvterm {

inline constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int CellAttr(const VTermScreenCell& cell) {
  int f = 7, b = 0;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    const int index = cell.fg.indexed.idx;
    f = ansiToPc[index & 7] | (index >= 8 ? 8 : 0);
  }
  if (cell.attrs.bold) f |= 8;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) b = ansiToPc[cell.bg.indexed.idx & 7];
  return f | (b << 4) | (cell.attrs.blink ? 0x80 : 0);
}

// The terminal's cell as the character and attribute it shows, held
// against those expected: a caller sees the character, and of a blank
// cell only the background.
struct ShownCell {
  std::uint32_t character;
  int attr;
  bool Shows(std::uint32_t expected, int expectedAttr) const {
    const bool blank = character == ' ';
    return character == expected && (blank ? (expectedAttr & 0x70) == (attr & 0x70) : expectedAttr == attr);
  }
};
inline ShownCell Shown(VTermScreen* terminal, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(terminal, VTermPos{row, column}, &cell);
  return {cell.chars[0] == 0 ? ' ' : cell.chars[0], CellAttr(cell)};
}

}  // namespace fuzzvterm
