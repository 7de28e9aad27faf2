// The edited field: the text, the cursor within it and the part shown,
// redrawn after each key from the keys GetKey gives.
#include "doorkit/field.h"

#include <cstring>

#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "io/input_internal.h"

namespace doorkit {

namespace {

constexpr std::uint8_t backspace = 8, enter = 13, escape = 27;
// Scan codes, with Session.lastKeyExtended set.
constexpr std::uint8_t home = 71, left = 75, right = 77, end = 79, insertKey = 82, deleteKey = 83;

struct Field {
  const FieldOptions& options;
  char bytes[256] = {};
  std::size_t length = 0;
  std::size_t cursor = 0;  // 0 to length
  std::size_t scroll = 0;  // the first byte shown
  bool overwrite = false;
  int x = 1, y = 1;        // where it begins on the screen
  bool messageShown = false;

  std::size_t Width() const { return options.width == 0 ? 1 : options.width; }
  std::size_t Limit() const { return options.maxLength; }

  bool Allowed(std::uint8_t key) const {
    if (options.allowed.empty()) return key >= 0x20 && key != 0x7F;
    return options.allowed.find(static_cast<char>(key)) != std::string_view::npos;
  }

  std::uint8_t Cased(std::uint8_t key) const {
    return detail::CasedKey(options.caseMode, key, cursor == 0 ? ' ' : bytes[cursor - 1]);
  }

  // The byte at `i` as the caller sees it: the mask, or the byte itself,
  // where a control byte (an initial text from outside) shows as "?".
  char Shown(std::size_t i) const {
    if (options.mask != 0) return options.mask;
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    return byte < 0x20 || byte == 0x7F ? '?' : bytes[i];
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
  bool Insert(std::uint8_t key) {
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
    const std::uint8_t key = GetKey();
    const bool extended = Session.lastKeyExtended;
    field.ClearMessage();
    if (extended) {
      switch (key) {
        case left:
          if (field.cursor > 0) --field.cursor;
          break;
        case right:
          if (field.cursor < field.length) ++field.cursor;
          break;
        case home:
          field.cursor = 0;
          break;
        case end:
          field.cursor = field.length;
          break;
        case deleteKey:
          if (field.cursor < field.length) field.Erase(field.cursor);
          break;
        case insertKey:
          field.overwrite = !field.overwrite;
          break;
        default:
          continue;
      }
    } else if (key == backspace) {
      if (field.cursor == 0) continue;
      field.Erase(--field.cursor);
    } else if (key == escape && field.options.escapeCancels) {
      FieldResult cancelled{true, field.options.initial};
      ConsoleGotoXY(field.x + static_cast<int>(field.Width()), field.y);
      return cancelled;
    } else if (key == enter) {
      const std::string_view text(field.bytes, field.length);
      const std::string problem = field.options.check ? field.options.check(text) : std::string();
      if (problem.empty()) {
        ConsoleGotoXY(field.x + static_cast<int>(field.Width()), field.y);
        return {false, text};
      }
      field.Message(problem);
      continue;
    } else if (field.Allowed(key)) {
      // Typing at the end, where nothing moves: the byte alone, as GetLine
      // echoes it.
      const bool atEnd = field.cursor == field.length && !field.overwrite;
      const std::size_t scroll = field.scroll;
      if (!field.Insert(key)) continue;
      field.Follow();
      if (atEnd && field.cursor == field.length && field.scroll == scroll &&
          field.cursor - field.scroll < field.Width()) {
        field.Echo(field.cursor - 1);
        continue;
      }
      field.Draw();
      continue;
    } else {
      continue;
    }
    field.Follow();
    field.Draw();
  }
}

FieldResult EditPlain(Field& field) {
  field.cursor = field.length;
  const auto echo = [&field](std::size_t from) {
    for (std::size_t i = from; i < field.length; ++i) {
      const char c = field.Shown(i);
      RawWrite(std::string_view(&c, 1));
    }
  };
  echo(0);
  for (;;) {
    const std::uint8_t key = GetKey();
    if (Session.lastKeyExtended) continue;  // no cursor keys on a plain line
    if (key == backspace) {
      if (field.length == 0) continue;
      --field.length;
      field.cursor = field.length;
      EraseBack(1);
    } else if (key == escape && field.options.escapeCancels) {
      RawWriteLn("");
      return {true, field.options.initial};
    } else if (key == enter) {
      const std::string_view text(field.bytes, field.length);
      const std::string problem = field.options.check ? field.options.check(text) : std::string();
      RawWriteLn("");
      if (problem.empty()) return {false, text};
      PipeWriteLn(Text(problem));
      echo(0);  // the text again, on a line of its own
    } else if (field.Allowed(key) && field.length < field.Limit()) {
      field.Insert(key);
      echo(field.length - 1);
    }
  }
}

}  // namespace

FieldResult EditField(const FieldOptions& options) {
  Field field{options};
  const std::string_view initial = options.initial;
  field.length = initial.size() < options.maxLength ? initial.size() : options.maxLength;
  if (field.length > 0) std::memcpy(field.bytes, initial.data(), field.length);
  // Insert comes as a key while the field is edited.
  const bool insertWasAllowed = allowedExtendedKeys.Contains(insertKey);
  const bool extendedWere = Session.extendedKeys;
  allowedExtendedKeys.Add(insertKey);
  Session.extendedKeys = true;
  FieldResult result = Session.emulation == 1 ? EditAnsi(field) : EditPlain(field);
  if (!insertWasAllowed) allowedExtendedKeys.Remove(insertKey);
  Session.extendedKeys = extendedWere;
  return result;
}

}  // namespace doorkit
