// The pipe-code reader: a bar and two characters, read from text that may
// come in pieces. Not installed.
//
//   |00 to |15   a foreground colour
//   |16 to |23   a background colour (0 to 7)
//   |CL          clear the screen
//   |CR          a line end
//
// With `attributeCodes` on (the adding writer's language) there are two
// more:
//
//   |#BF         background B (0 to 7) and foreground F (0 to F, hexadecimal,
//                either case) at once, as a PC attribute
//   |$RRGGBB     a foreground colour beyond the sixteen: red, green and blue
//                in hexadecimal (either case)
//   |%RRGGBB     a background colour beyond the sixteen
//   ||           a bar, as text: what follows it begins no code
//
// A bar followed by anything else is text, and the two bytes after it are
// read again (a bar among them may begin a code of its own). What the
// language means (which colours a code combines with) is the writer's: the
// reader only tells what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace doorkit::detail {

struct PipeToken {
  enum class Kind : std::uint8_t { text, foreground, background, clear, lineEnd, attribute, rgbForeground, rgbBackground };
  Kind kind = Kind::text;
  // The byte of text, the colour (0 to 15, or 0 to 7 for a background), or
  // the attribute.
  std::uint8_t value = 0;
  // An RGB colour's red, green and blue.
  std::uint8_t rgb[3] = {};
};

// The code of the two bytes after a bar, where they make one of the
// table's.
inline bool PipeCode(char a, char b, PipeToken& token) {
  if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
    const int number = (a - '0') * 10 + (b - '0');
    if (number > 23) return false;
    token = number <= 15 ? PipeToken{PipeToken::Kind::foreground, static_cast<std::uint8_t>(number)}
                         : PipeToken{PipeToken::Kind::background, static_cast<std::uint8_t>(number - 16)};
    return true;
  }
  if (a != 'C' || (b != 'L' && b != 'R')) return false;
  token.kind = b == 'L' ? PipeToken::Kind::clear : PipeToken::Kind::lineEnd;
  return true;
}

// A hexadecimal digit's value (either case), or -1.
inline int PipeHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The second byte of an attribute code: "|#" and a background 0 to 7.
inline bool PipeAttributeBackground(char c) { return c >= '0' && c <= '7'; }

// The byte after the bar of an RGB code: "$" foreground, "%" background.
inline bool PipeRgbCode(char c) { return c == '$' || c == '%'; }
inline constexpr std::size_t pipeRgbLength = 8;  // |$RRGGBB

// The length of the code that starts at text[at] (a bar), read whole: 3, 4
// for an attribute code and 8 for an RGB one (where `attributeCodes`), 0
// where none starts.
inline std::size_t PipeCodeLength(std::string_view text, std::size_t at, bool attributeCodes) {
  if (at + 2 >= text.size()) return 0;
  PipeToken token;
  if (PipeCode(text[at + 1], text[at + 2], token)) return 3;
  if (attributeCodes && text[at + 1] == '#' && PipeAttributeBackground(text[at + 2]) && at + 3 < text.size() &&
      PipeHexDigit(text[at + 3]) >= 0)
    return 4;
  if (attributeCodes && PipeRgbCode(text[at + 1]) && at + pipeRgbLength <= text.size()) {
    for (std::size_t i = at + 2; i < at + pipeRgbLength; ++i)
      if (PipeHexDigit(text[i]) < 0) return 0;
    return pipeRgbLength;
  }
  return 0;
}

// Keeps its state across pieces: a bar, or a bar and one byte, at the end
// of a piece waits for the next. Finish gives what waits as text, as a bar
// with fewer than two bytes after it at the end of the whole text is.
struct PipeCodeReader {
  template <class Emit>
  void Read(std::string_view piece, Emit&& emit) {
    for (char c : piece) Take(c, emit);
  }

  template <class Emit>
  void Finish(Emit&& emit) {
    while (held > 0) {
      const std::uint8_t count = held;
      char after[pipeRgbLength];
      for (std::uint8_t i = 0; i + 1 < count; ++i) after[i] = bytes[i];
      held = 0;
      emit(PipeToken{PipeToken::Kind::text, '|'});
      for (std::uint8_t i = 0; i + 1 < count; ++i) Take(after[i], emit);
    }
  }

  bool attributeCodes = false;
  // 0: nothing waits; otherwise a bar and `held - 1` bytes after it.
  std::uint8_t held = 0;
  char bytes[pipeRgbLength - 1] = {};

 private:
  // No code: the bar is text, and the bytes after it (and `c`) are read
  // again. The first finds nothing held, so this goes no deeper than a
  // code's length.
  template <class Emit>
  void NoCode(char c, Emit& emit) {
    const std::uint8_t count = held;
    char after[pipeRgbLength - 1];
    for (std::uint8_t i = 0; i + 1 < count; ++i) after[i] = bytes[i];
    held = 0;
    emit(PipeToken{PipeToken::Kind::text, '|'});
    for (std::uint8_t i = 0; i + 1 < count; ++i) Take(after[i], emit);
    Take(c, emit);
  }

  template <class Emit>
  void Take(char c, Emit& emit) {
    if (held == 0) {
      if (c == '|')
        held = 1;
      else
        emit(PipeToken{PipeToken::Kind::text, static_cast<std::uint8_t>(c)});
      return;
    }
    if (held == 1) {
      if (c == '|' && attributeCodes) [[unlikely]] {
        held = 0;
        emit(PipeToken{PipeToken::Kind::text, '|'});
        return;
      }
      bytes[0] = c;
      held = 2;
      return;
    }
    if (attributeCodes && PipeRgbCode(bytes[0])) [[unlikely]] {
      if (PipeHexDigit(c) < 0) return NoCode(c, emit);
      if (held < pipeRgbLength - 1) {
        bytes[held - 1] = c;
        ++held;
        return;
      }
      PipeToken token{bytes[0] == '$' ? PipeToken::Kind::rgbForeground : PipeToken::Kind::rgbBackground, 0};
      bytes[held - 1] = c;
      for (int i = 0; i < 3; ++i)
        token.rgb[i] = static_cast<std::uint8_t>(PipeHexDigit(bytes[1 + 2 * i]) << 4 | PipeHexDigit(bytes[2 + 2 * i]));
      held = 0;
      emit(token);
      return;
    }
    if (held == 2 && attributeCodes && bytes[0] == '#' && PipeAttributeBackground(c)) [[unlikely]] {
      bytes[1] = c;
      held = 3;
      return;
    }
    if (held == 3) [[unlikely]] {
      const int foreground = PipeHexDigit(c);
      if (foreground < 0) return NoCode(c, emit);
      held = 0;
      emit(PipeToken{PipeToken::Kind::attribute, static_cast<std::uint8_t>(((bytes[1] - '0') << 4) | foreground)});
      return;
    }
    PipeToken token;
    if (PipeCode(bytes[0], c, token)) {
      held = 0;
      emit(token);
      return;
    }
    NoCode(c, emit);
  }
};

// What a code other than text does, in the writers' two languages: the
// colour codes on the colours taken at the call's start (`fg`, `bg`), or,
// `adding`, each on the colours in force as it is read (io/output.cpp).
void ActOnPipeCode(PipeToken token, std::uint8_t fg, std::uint8_t bg, bool adding);

// Reads `text` and then `end` as one text, to its end.
template <class Emit>
void ReadPipeText(std::string_view text, std::string_view end, bool attributeCodes, Emit&& emit) {
  PipeCodeReader reader;
  reader.attributeCodes = attributeCodes;
  reader.Read(text, emit);
  reader.Read(end, emit);
  reader.Finish(emit);
}

}  // namespace doorkit::detail
