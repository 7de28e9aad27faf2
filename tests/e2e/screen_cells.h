// Every cell of what the caller's terminal shows but the status row, for
// tests that compare two screens of a door. Rows 2 to 24: the status row's
// minutes may turn at any moment.
#pragma once

#include <string>
#include <vector>

#include "door_terminal.h"

// Every cell of the caller's screen (its character and colours) and the
// cursor.
struct Cells {
  std::vector<std::string> rows;
  std::vector<int> attrs;
  int cursorX = 0, cursorY = 0;
  bool operator==(const Cells&) const = default;
};

// Every row but the status row, whose minutes may turn at any moment.
inline Cells CellsOf(const DoorTerminal& door) {
  Cells cells;
  for (int row = 2; row <= 24; ++row) {
    cells.rows.push_back(door.Row(row));
    for (int column = 1; column <= 80; ++column) cells.attrs.push_back(door.CellAttr(row, column));
  }
  cells.cursorX = door.CursorX();
  cells.cursorY = door.CursorY();
  return cells;
}

// The same of a screen drawn by the kit's model of a terminal.
inline Cells CellsOf(const doorkit::test::CallerScreen& screen) {
  Cells cells;
  for (int row = 2; row <= 24; ++row) {
    cells.rows.push_back(screen.Row(row));
    for (int column = 1; column <= 80; ++column) cells.attrs.push_back(screen.CellAttr(row, column));
  }
  cells.cursorX = screen.cursorX;
  cells.cursorY = screen.cursorY;
  return cells;
}

// What the caller sees of the cells: of a blank one, only its background
// (terminals differ in the foreground they give an erased cell).
inline Cells Seen(Cells cells) {
  for (std::size_t row = 0; row < cells.rows.size(); ++row) {
    const std::vector<std::string> characters = Utf8Characters(cells.rows[row]);
    for (std::size_t column = 0; column < 80; ++column)
      if (column >= characters.size() || characters[column] == " ") cells.attrs[row * 80 + column] &= 0x70;
  }
  return cells;
}

// Where two screens differ, for a failure's message.
inline std::string Difference(const Cells& got, const Cells& wanted) {
  std::string said;
  for (std::size_t row = 0; row < got.rows.size() && row < wanted.rows.size(); ++row)
    if (got.rows[row] != wanted.rows[row])
      said += "row " + std::to_string(row + 2) + ": \"" + got.rows[row] + "\" for \"" + wanted.rows[row] + "\"\n";
  for (std::size_t i = 0; i < got.attrs.size() && i < wanted.attrs.size(); ++i)
    if (got.attrs[i] != wanted.attrs[i]) {
      said += "attribute at row " + std::to_string(i / 80 + 2) + ", column " + std::to_string(i % 80 + 1) + ": " +
              std::to_string(got.attrs[i]) + " for " + std::to_string(wanted.attrs[i]) + "\n";
      break;
    }
  if (got.cursorX != wanted.cursorX || got.cursorY != wanted.cursorY)
    said += "cursor " + std::to_string(got.cursorX) + "," + std::to_string(got.cursorY) + " for " +
            std::to_string(wanted.cursorX) + "," + std::to_string(wanted.cursorY) + "\n";
  return said;
}
