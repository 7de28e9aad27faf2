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
  enum class Kind : std::uint8_t { text, foreground, background, clear, lineEnd, attribute };
  Kind kind = Kind::text;
  // The byte of text, the colour (0 to 15, or 0 to 7 for a background), or
  // the attribute.
  std::uint8_t value = 0;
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

// The length of the code that starts at text[at] (a bar), read whole: 3, 4
// for an attribute code (where `attributeCodes`), 0 where none starts.
inline std::size_t PipeCodeLength(std::string_view text, std::size_t at, bool attributeCodes) {
  if (at + 2 >= text.size()) return 0;
  PipeToken token;
  if (PipeCode(text[at + 1], text[at + 2], token)) return 3;
  if (attributeCodes && text[at + 1] == '#' && PipeAttributeBackground(text[at + 2]) && at + 3 < text.size() &&
      PipeHexDigit(text[at + 3]) >= 0)
    return 4;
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
      const char a = first;
      const char b = second;
      const std::uint8_t count = held;
      held = 0;
      emit(PipeToken{PipeToken::Kind::text, '|'});
      if (count >= 2) Take(a, emit);
      if (count == 3) Take(b, emit);
    }
  }

  bool attributeCodes = false;
  // 0: nothing waits; 1: a bar; 2: a bar and `first`; 3: a bar, "#" and
  // `second`.
  std::uint8_t held = 0;
  char first = 0;
  char second = 0;

 private:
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
      first = c;
      held = 2;
      return;
    }
    if (held == 2 && attributeCodes && first == '#' && PipeAttributeBackground(c)) [[unlikely]] {
      second = c;
      held = 3;
      return;
    }
    if (held == 3) [[unlikely]] {
      held = 0;
      const int foreground = PipeHexDigit(c);
      if (foreground >= 0) {
        emit(PipeToken{PipeToken::Kind::attribute,
                       static_cast<std::uint8_t>(((second - '0') << 4) | foreground)});
        return;
      }
      emit(PipeToken{PipeToken::Kind::text, '|'});
      Take(first, emit);
      Take(second, emit);
      Take(c, emit);
      return;
    }
    held = 0;
    PipeToken token;
    if (PipeCode(first, c, token)) {
      emit(token);
      return;
    }
    // No code: the bar is text, and both bytes are read again. The first
    // finds nothing held, so this goes no deeper.
    emit(PipeToken{PipeToken::Kind::text, '|'});
    Take(first, emit);
    Take(c, emit);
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
