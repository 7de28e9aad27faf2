// What the fuzz targets that hold the kit against libvterm share: the PC
// attribute a libvterm cell is shown in (bold read as bright).
#pragma once

#include <vterm.h>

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

}  // namespace fuzzvterm
