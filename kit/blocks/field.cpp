// The edited field: the text, the cursor within it and the part shown,
// redrawn after each key.
#include "doorkit/field.h"

#include <cstring>

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

struct Field {
  const FieldOptions& options;
  char bytes[256] = {};
  std::size_t length = 0;
  std::size_t cursor = 0;  // 0 to length
  std::size_t scroll = 0;  // the first byte shown
  bool overwrite = false;
  int x = 1, y = 1;        // where it begins on the screen
  bool messageShown = false;

  // The columns (1 to 255) and the most bytes (0 to 255), as the options
  // give them.
  const std::size_t width = options.width < 1 ? 1 : (options.width > 255 ? 255 : static_cast<std::size_t>(options.width));
  const std::size_t limit =
      options.maxLength < 0 ? 0 : (options.maxLength > 255 ? 255 : static_cast<std::size_t>(options.maxLength));

  std::size_t Width() const { return width; }
  std::size_t Limit() const { return limit; }

  bool Allowed(Key key) const {
    if (!key.IsChar()) return false;
    const std::uint8_t c = key.Byte();
    if (options.allowed.empty()) return !detail::ControlByte(c);
    return options.allowed.find(static_cast<char>(c)) != std::string_view::npos;
  }

  Key NextKey() const { return detail::BlockKey(options.between, options.betweenEveryMs); }

  // A key that may end the field (looked at before the rest).
  bool MayEnd(Key key) const {
    return key == options.acceptKey || key == options.cancelKey || options.endKeys.Contains(key);
  }

  // The result of such a key, where it ends the field; the check runs for
  // the accept key, and what it says stays in `problem`.
  bool Ends(Key key, FieldResult& result, std::string& problem) const {
    const std::string_view text(bytes, length);
    if (key == options.acceptKey) {
      problem = options.check ? options.check(text) : std::string();
      if (!problem.empty()) return false;
      result = {Ending::accepted, key, std::string(text)};
      return true;
    }
    if (key == options.cancelKey) {
      result = {Ending::cancelled, key, std::string(Prefix(options.initial, 255))};
      return true;
    }
    if (options.endKeys.Contains(key)) {
      result = {Ending::endKey, key, std::string(text)};
      return true;
    }
    return false;
  }

  std::uint8_t Cased(Key key) const {
    return detail::CasedKey(options.caseMode, key.Byte(), cursor == 0 ? ' ' : bytes[cursor - 1]);
  }

  // The byte at `i` as the caller sees it: the mask, or the byte itself,
  // where a control byte (an initial text from outside) shows as "?".
  char Shown(std::size_t i) const {
    if (options.mask != 0) return options.mask;
    return detail::ControlByte(bytes[i]) ? '?' : bytes[i];
  }

  // Keeps the cursor inside the part shown. At the end of a full field it
  // stands on the last byte, so that a field as wide as its text never
  // scrolls.
  void Follow() {
    if (cursor < scroll) scroll = cursor;
    const std::size_t shownAt = cursor == length && length == Limit() && cursor > 0 ? cursor - 1 : cursor;
    if (shownAt >= scroll + Width()) scroll = shownAt - Width() + 1;
  }

  int CursorColumn() const {
    const std::size_t cell = cursor - scroll;
    return x + static_cast<int>(cell < Width() ? cell : Width() - 1);
  }

  // The part shown, padded to the width, and the cursor put in place.
  void Draw() {
    ConsoleOutputBlock block;
    const detail::ConsoleOwnDrawing own;
    const std::uint8_t saved = ConsoleAttr;
    ConsoleAttr = options.attr;
    ConsoleGotoXY(x, y);
    char row[256];
    for (std::size_t i = 0; i < Width(); ++i) row[i] = scroll + i < length ? Shown(scroll + i) : ' ';
    ConsoleWrite(std::string_view(row, Width()));
    ConsoleAttr = saved;
    ConsoleGotoXY(CursorColumn(), y);
  }

  // The byte at `i`, just typed at the cursor's place.
  void Echo(std::size_t i) {
    const detail::ConsoleOwnDrawing own;
    const std::uint8_t saved = ConsoleAttr;
    ConsoleAttr = options.attr;
    const char shown = Shown(i);
    ConsoleWrite(std::string_view(&shown, 1));
    ConsoleAttr = saved;
  }

  void Message(std::string_view text) {
    ConsoleOutputBlock block;
    ConsoleGotoXY(x, y + 1);
    PipeWrite(Text("|12") + text);
    ClearToEol();
    messageShown = true;
    ConsoleGotoXY(CursorColumn(), y);
  }

  void ClearMessage() {
    if (!messageShown) return;
    messageShown = false;
    ConsoleOutputBlock block;
    ConsoleGotoXY(x, y + 1);
    ClearToEol();
    ConsoleGotoXY(CursorColumn(), y);
  }

  // False when the field is full.
  bool Insert(Key key) {
    const std::uint8_t c = Cased(key);
    if (overwrite && cursor < length) {
      bytes[cursor++] = static_cast<char>(c);
      return true;
    }
    if (length >= Limit()) return false;
    std::memmove(bytes + cursor + 1, bytes + cursor, length - cursor);
    bytes[cursor++] = static_cast<char>(c);
    ++length;
    return true;
  }

  void Erase(std::size_t at) {
    std::memmove(bytes + at, bytes + at + 1, length - at - 1);
    --length;
  }
};

FieldResult EditAnsi(Field& field) {
  const int savedX = ConsoleWhereX(), savedY = ConsoleWhereY();
  field.x = field.options.x != 0 ? field.options.x : savedX;
  field.y = field.options.y != 0 ? field.options.y : savedY;
  field.cursor = field.length;
  field.Follow();
  field.Draw();
  for (;;) {
    const Key key = field.NextKey();
    field.ClearMessage();
    if (field.MayEnd(key)) {
      FieldResult result;
      std::string problem;
      if (field.Ends(key, result, problem)) {
        ConsoleGotoXY(field.x + static_cast<int>(field.Width()), field.y);
        return result;
      }
      if (!problem.empty()) {
        field.Message(problem);
        continue;
      }
    }
    switch (key.Code()) {
      case keyLeft.Code():
        if (field.cursor > 0) --field.cursor;
        break;
      case keyRight.Code():
        if (field.cursor < field.length) ++field.cursor;
        break;
      case keyHome.Code():
        field.cursor = 0;
        break;
      case keyEnd.Code():
        field.cursor = field.length;
        break;
      case keyDelete.Code():
        if (field.cursor < field.length) field.Erase(field.cursor);
        break;
      case keyInsert.Code():
        field.overwrite = !field.overwrite;
        break;
      case keyBackspace.Code():
        if (field.cursor == 0) continue;
        field.Erase(--field.cursor);
        break;
      default: {
        if (key.IsClick()) {
          // A left click on the field puts the cursor on the cell clicked
          // (after the text, at its end); a click elsewhere does nothing.
          const int cell = key.Column() - field.x;
          if (key.Button() != MouseButton::left || key.Row() != field.y || cell < 0 ||
              static_cast<std::size_t>(cell) >= field.Width())
            continue;
          const std::size_t at = field.scroll + static_cast<std::size_t>(cell);
          field.cursor = at < field.length ? at : field.length;
          break;
        }
        if (!field.Allowed(key)) continue;
        // Typing at the end, where nothing moves: the byte alone, as
        // GetLine echoes it.
        const bool atEnd = field.cursor == field.length && !field.overwrite;
        const std::size_t scroll = field.scroll;
        if (!field.Insert(key)) continue;
        field.Follow();
        if (atEnd && field.cursor == field.length && field.scroll == scroll &&
            field.cursor - field.scroll < field.Width()) {
          field.Echo(field.cursor - 1);
          continue;
        }
        break;
      }
    }
    field.Follow();
    field.Draw();
  }
}

void EchoPlain(const Field& field, std::size_t from) {
  for (std::size_t i = from; i < field.length; ++i) {
    const char c = field.Shown(i);
    RawWrite(std::string_view(&c, 1));
  }
}

FieldResult EditPlain(Field& field) {
  field.cursor = field.length;
  EchoPlain(field, 0);
  // Where a room's message is written while the caller types, the text so
  // far comes again after it, where the writer left the cursor.
  const detail::PlainLine line{[](void* context) { EchoPlain(*static_cast<Field*>(context), 0); }, &field};
  const detail::PlainLine* const outer = detail::SetPlainLine(&line);
  struct PutBack {
    const detail::PlainLine* outer;
    ~PutBack() { detail::SetPlainLine(outer); }
  } putBack{outer};
  for (;;) {
    const Key key = field.NextKey();
    FieldResult result;
    std::string problem;
    if (field.MayEnd(key) && field.Ends(key, result, problem)) {
      RawWriteLn("");
      return result;
    }
    if (!problem.empty()) {
      RawWriteLn("");
      PipeWriteLn(Text(problem));
      EchoPlain(field, 0);  // the text again, on a line of its own
    } else if (key == keyBackspace) {
      if (field.length == 0) continue;
      --field.length;
      field.cursor = field.length;
      EraseBack(1);
    } else if (field.Allowed(key) && field.length < field.Limit()) {
      // No cursor keys on a plain line: only typing at its end.
      field.Insert(key);
      EchoPlain(field, field.length - 1);
    }
  }
}

}  // namespace

FieldResult EditField(const FieldOptions& options) {
  Field field{options};
  const std::string_view initial = options.initial;
  field.length = initial.size() < field.Limit() ? initial.size() : field.Limit();
  if (field.length > 0) std::memcpy(field.bytes, initial.data(), field.length);
  return AnsiCaller() ? EditAnsi(field) : EditPlain(field);
}

}  // namespace doorkit
