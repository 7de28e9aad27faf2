// The message editor: lines of text, the cursor among them, word wrap, and
// the rows redrawn from where a change began.
#include "doorkit/editor.h"

#include <vector>

#include "doorkit/colortext.h"
#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

struct Editor {
  const EditorOptions& options;
  std::vector<std::string> rows{std::string()};
  std::size_t row = 0, column = 0;
  int x = 1, y = 1;
  bool ansi = true;

  // Sizes below 1 count as 1, so that Width() - 1 cannot wrap round.
  std::size_t Width() const { return options.width < 1 ? 1 : static_cast<std::size_t>(options.width); }
  std::size_t Lines() const { return options.height < 1 ? 1 : static_cast<std::size_t>(options.height); }

  // Breaks row `r` where it runs past the width, the words past it moving
  // on to the start of the next row (a new one where there is room). False
  // where there is no room: nothing is changed then.
  bool Wrap(std::size_t r) {
    // The whole text is copied because the overflow may run through several rows before the last
    // one proves to have no room.
    std::vector<std::string> was = rows;
    for (; r < rows.size() && rows[r].size() > Width(); ++r) {
      std::string& line = rows[r];
      // The search includes the byte just past the edge, so a full row followed by a blank stays
      // whole. At width 10, "hello world" breaks at 5 into "hello" and "world", the blank dropped;
      // a word with no blank before it is cut at the width.
      const std::size_t space = line.rfind(' ', Width());
      const std::size_t cut = space != std::string::npos && space > 0 ? space : Width();
      std::string carry = line.substr(cut + (cut == space ? 1 : 0));
      line.resize(cut);
      if (r + 1 == rows.size()) {
        if (rows.size() == Lines()) {
          rows = was;
          return false;
        }
        // This may move the rows in memory, so `line` must not be used after it.
        rows.push_back(carry);
      } else {
        // A blank keeps the carried word apart from the text already there. The row may now be too
        // long itself, which the next turn of the loop settles.
        rows[r + 1] = carry + (carry.empty() || rows[r + 1].empty() ? "" : " ") + rows[r + 1];
      }
    }
    return true;
  }

  void DrawFrom(std::size_t from) {
    if (!ansi) return;
    ConsoleOutputBlock block;
    const detail::ConsoleOwnDrawing own;
    const std::uint8_t saved = ConsoleAttr;
    ConsoleAttr = options.attr;
    // Goes on to the last line of the area, not of the text, and pads each row, so that blanks
    // cover what stood there before rows moved up or grew shorter.
    for (std::size_t r = from; r < Lines(); ++r) {
      ConsoleGotoXY(x, y + static_cast<int>(r));
      std::string shown = r < rows.size() ? AsText(rows[r]) : std::string();
      shown.resize(Width(), ' ');
      ConsoleWrite(shown);
    }
    ConsoleAttr = saved;
    PlaceCursor();
  }

  void PlaceCursor() {
    // In a full row the column is one past the last cell, so the cursor is shown on the last one:
    // width 40, x 1 and column 40 give screen column 40.
    if (ansi) ConsoleGotoXY(x + static_cast<int>(column < Width() ? column : Width() - 1), y + static_cast<int>(row));
  }

  void Type(std::uint8_t key) {
    std::string& line = rows[row];
    // Taken before the insert, which makes the row longer.
    const bool atEnd = column == line.size();
    line.insert(column, 1, static_cast<char>(key));
    ++column;
    if (line.size() <= Width()) {
      if (atEnd) {
        // The byte alone, where nothing else moves.
        const detail::ConsoleOwnDrawing own;
        const std::uint8_t saved = ConsoleAttr;
        ConsoleAttr = options.attr;
        const char c = static_cast<char>(key);
        if (ansi) ConsoleWrite(std::string_view(&c, 1));
        else RawWrite(std::string_view(&c, 1));
        ConsoleAttr = saved;
        if (ansi && column == Width()) PlaceCursor();
      } else {
        DrawFrom(row);
      }
      return;
    }
    // Wrap shortens the row and may move `rows`, so the old text is kept to look up the byte at
    // the break, and `line` is not used again.
    const std::string before = line;
    if (!Wrap(row)) {
      // Wrap has put the rows back with the new byte still in them; it is taken out here, and the
      // key has no effect.
      rows[row].erase(--column, 1);
      return;
    }
    // The cursor follows its byte onto the next row.
    if (column > rows[row].size()) {
      // Typing the "d" of "hello world" at width 10 leaves column 11 and a row of 5; the blank at
      // the break is gone too, so 11 - 6 = 5, the end of "world". Without a blank, only the row's
      // size comes off.
      column -= rows[row].size() + (before[rows[row].size()] == ' ' ? 1 : 0);
      ++row;
    }
    if (ansi) {
      // Starts a row higher, since the cursor may have left the row that was cut.
      DrawFrom(row == 0 ? 0 : row - 1);
    } else {
      // A plain line: the word that moved is taken back, and shown again on
      // a line of its own.
      const std::string& carried = rows[row];
      const std::size_t shown = carried.size() - 1;  // all of it but the byte just typed
      EraseBack(static_cast<std::uint8_t>(shown > 255 ? 255 : shown));
      RawWriteLn("");
      TextWrite(carried);
    }
  }

  void Enter() {
    if (rows.size() == Lines()) return;
    // The tail is copied before the row is cut. For a plain caller it is empty, as the cursor
    // stays at the end of the last row.
    rows.insert(rows.begin() + static_cast<long>(row) + 1, rows[row].substr(column));
    rows[row].resize(column);
    ++row;
    column = 0;
    if (ansi)
      DrawFrom(row - 1);
    else
      RawWriteLn("");
  }

  void Backspace() {
    if (column > 0) {
      rows[row].erase(--column, 1);
      if (ansi) DrawFrom(row);
      else EraseBack(1);
      return;
    }
    // Rows are joined only where the result fits in one; nothing is wrapped here. A plain caller
    // cannot go back to an earlier line.
    if (!ansi || row == 0 || rows[row - 1].size() + rows[row].size() > Width()) return;
    // Set before the join, so the cursor lands on the seam: "abc" and "de" give column 3 of
    // "abcde".
    column = rows[row - 1].size();
    rows[row - 1] += rows[row];
    rows.erase(rows.begin() + static_cast<long>(row));
    --row;
    DrawFrom(row);
  }

  void Delete() {
    if (column < rows[row].size()) {
      rows[row].erase(column, 1);
    } else if (row + 1 < rows.size() && rows[row].size() + rows[row + 1].size() <= Width()) {
      // At the end of a row the next one is pulled up, with no blank between them.
      rows[row] += rows[row + 1];
      rows.erase(rows.begin() + static_cast<long>(row) + 1);
    } else {
      return;
    }
    DrawFrom(row);
  }

  void Move(Key key) {
    if (key == keyLeft && column > 0) --column;
    if (key == keyRight && column < rows[row].size()) ++column;
    if (key == keyHome) column = 0;
    if (key == keyEnd) column = rows[row].size();
    if (key == keyUp && row > 0) --row;
    if (key == keyDown && row + 1 < rows.size()) ++row;
    // Up and down keep the column unless the new row is shorter: from column 30 to a row of 12
    // bytes, it becomes 12.
    if (column > rows[row].size()) column = rows[row].size();
    PlaceCursor();
  }

  // A left click on a row of the text puts the cursor on the cell clicked
  // (past the row's end: at its end); one below the text, at the end of
  // its last row; one elsewhere does nothing.
  void Click(Key click) {
    const int cell = click.Column() - x, line = click.Row() - y;
    if (click.Button() != MouseButton::left || cell < 0 || static_cast<std::size_t>(cell) >= Width() || line < 0 ||
        static_cast<std::size_t>(line) >= Lines())
      return;
    if (static_cast<std::size_t>(line) >= rows.size()) {
      row = rows.size() - 1;
      column = rows[row].size();
    } else {
      row = static_cast<std::size_t>(line);
      column = static_cast<std::size_t>(cell) < rows[row].size() ? static_cast<std::size_t>(cell) : rows[row].size();
    }
    PlaceCursor();
  }

  std::string Text() const {
    // Empty rows at the end are dropped, so "Hi" and two empty rows give one line, and an empty
    // message gives an empty string. Rows broken by Wrap end in a line feed just as those ended by
    // Enter do.
    std::size_t last = rows.size();
    while (last > 0 && rows[last - 1].empty()) --last;
    std::string text;
    for (std::size_t r = 0; r < last; ++r) text += rows[r] + "\n";
    return text;
  }

  void Leave() {
    if (ansi) {
      // From the last line of the area, so that what follows starts below it, however short the
      // text.
      ConsoleGotoXY(1, y + static_cast<int>(Lines()) - 1);
      ConsoleWriteLine();
    } else {
      RawWriteLn("");
    }
  }
};

}  // namespace

EditorResult EditMessage(const EditorOptions& options) {
  Editor editor{options};
  editor.ansi = AnsiCaller();
  // The initial lines, cut to the width and the number of lines.
  std::string_view initial = options.initial;
  editor.rows.clear();
  while (!initial.empty() && editor.rows.size() < editor.Lines()) {
    const std::size_t lineEnd = initial.find('\n');
    std::string line(initial.substr(0, lineEnd));
    line.resize(line.size() < editor.Width() ? line.size() : editor.Width());
    editor.rows.push_back(line);
    initial.remove_prefix(lineEnd == std::string_view::npos ? initial.size() : lineEnd + 1);
  }
  if (editor.rows.empty()) editor.rows.emplace_back();
  editor.row = editor.rows.size() - 1;
  editor.column = editor.rows.back().size();
  editor.x = options.x != 0 ? options.x : ConsoleWhereX();
  editor.y = options.y != 0 ? options.y : ConsoleWhereY();
  if (editor.ansi) {
    editor.DrawFrom(0);
  } else {
    for (std::size_t r = 0; r < editor.rows.size(); ++r) {
      TextWrite(editor.rows[r]);
      if (r + 1 < editor.rows.size()) RawWriteLn("");
    }
  }
  EditorResult result;
  for (;;) {
    const Key key = detail::BlockKey(options.between, options.betweenEveryMs);
    if (key == options.acceptKey) {
      result = {Ending::accepted, key, editor.Text()};
      break;
    }
    if (key == options.cancelKey) {
      result = {Ending::cancelled, key, {}};
      break;
    }
    if (options.endKeys.Contains(key)) {
      result = {Ending::endKey, key, editor.Text()};
      break;
    }
    if (key.IsClick()) {
      if (editor.ansi) editor.Click(key);
    } else if (key.IsSpecial()) {
      if (!editor.ansi) continue;
      if (key == keyDelete)
        editor.Delete();
      else
        editor.Move(key);
    } else if (key == keyEnter) {
      editor.Enter();
    } else if (key == keyBackspace) {
      editor.Backspace();
    } else if (!detail::ControlByte(key.Byte())) {
      editor.Type(key.Byte());
    }
  }
  editor.Leave();
  return result;
}

}  // namespace doorkit
