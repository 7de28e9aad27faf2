// The pipe-code reader: a bar and two characters, read from text that may
// come in pieces. Not installed.
//
//   |00 to |15   a foreground colour
//   |16 to |23   a background colour (0 to 7)
//   |CL          clear the screen
//   |CR          a line end
//
// A bar followed by anything else is text, and the two bytes after it are
// read again (a bar among them may begin a code of its own). What the
// language means (which colours a code combines with) is the writer's: the
// reader only tells what it read.
#pragma once

#include <cstdint>
#include <string_view>

namespace doorkit::detail {

struct PipeToken {
  enum class Kind : std::uint8_t { text, foreground, background, clear, lineEnd };
  Kind kind = Kind::text;
  // The byte of text, or the colour (0 to 15, or 0 to 7 for a background).
  std::uint8_t value = 0;
};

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
      const char after = first;
      const bool two = held == 2;
      held = 0;
      emit(PipeToken{PipeToken::Kind::text, '|'});
      if (two) Take(after, emit);
    }
  }

  // 0: nothing waits; 1: a bar; 2: a bar and `first`.
  std::uint8_t held = 0;
  char first = 0;

 private:
  static bool Code(char a, char b, PipeToken& token) {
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
      first = c;
      held = 2;
      return;
    }
    held = 0;
    PipeToken token;
    if (Code(first, c, token)) {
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

}  // namespace doorkit::detail
