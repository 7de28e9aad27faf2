#include "doorkit/colortext.h"

#include "doorkit/console.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/pipe_codes.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

constexpr char esc = 0x1B;

// Text between codes, gathered to go to the console as one write.
struct Run {
  char bytes[256];
  std::size_t length = 0;
  void Put(char c) {
    if (length == sizeof bytes) Flush();
    bytes[length++] = c;
  }
  void Flush() {
    if (length > 0) ConsoleWrite(std::string_view(bytes, length));
    length = 0;
  }
};

void PipeWriteAddingJoined(std::string_view text, std::string_view end) {
  detail::ConsoleBeginBlock();
  Run run;
  const auto write = [&run](detail::PipeToken token) {
    if (token.kind == detail::PipeToken::Kind::text) {
      run.Put(static_cast<char>(token.value));
      return;
    }
    run.Flush();
    detail::ActOnPipeCode(token, 0, 0, true);
  };
  detail::ReadPipeText(text, end, true, write);
  run.Flush();
  detail::ConsoleEndBlock();
}

// The length of the ESC sequence at text[i]: CSI (ESC [, parameters and
// intermediates, a final byte), a string (ESC ] and its kin, to BEL or
// ESC \), or ESC with intermediates and one final byte. A sequence the
// text ends in the middle of runs to its end, and is not `complete`.
std::size_t EscapeLength(std::string_view text, std::size_t i, bool& complete) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  complete = true;
  std::size_t j = i + 1;
  if (j < text.size() && text[j] == '[') {
    ++j;
    while (j < text.size() && byte(j) >= 0x20 && byte(j) <= 0x3F) ++j;
    if (j < text.size() && byte(j) >= 0x40 && byte(j) <= 0x7E) return j + 1 - i;
  } else if (j < text.size() && (text[j] == ']' || text[j] == 'P' || text[j] == 'X' || text[j] == '^' ||
                                 text[j] == '_')) {
    for (++j; j < text.size(); ++j) {
      if (text[j] == '\a') return j + 1 - i;
      if (text[j] == esc && j + 1 < text.size() && text[j + 1] == '\\') return j + 2 - i;
    }
  } else {
    while (j < text.size() && byte(j) >= 0x20 && byte(j) <= 0x2F) ++j;
    if (j < text.size()) return j + 1 - i;
  }
  complete = false;
  return text.size() - i;
}

// A pipe writer's text, or a raw writer's, in which a bar is a byte like
// any other.
enum class TextKind : std::uint8_t { pipe, raw };

// Calls `piece(bytes, shown)` for each piece of `text` in order: a code, a
// sequence or a control byte (shown false), or one shown byte. A sequence
// left unfinished at the end of the text is no piece: what follows the
// text (padding) would finish it and vanish into it.
template <class Piece>
void ForEachPiece(std::string_view text, TextKind kind, Piece&& piece) {
  const bool pipe = kind == TextKind::pipe;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (pipe && c == '|' && i + 1 < text.size() && text[i + 1] == '|') {
      piece(Slice(text, i, 2), true);  // a bar as text
      i += 2;
      continue;
    }
    if (pipe && c == '|') {
      length = detail::PipeCodeLength(text, i, true);
    } else if (c == esc) {
      bool complete = true;
      length = EscapeLength(text, i, complete);
      if (!complete) return;
    } else if (detail::ControlByte(c)) {
      length = 1;
    }
    if (length > 0) {
      piece(Slice(text, i, length), false);
      i += length;
    } else {
      piece(Slice(text, i, 1), true);
      ++i;
    }
  }
}

// `text` with its shown bytes past `width` columns left out, and the
// columns it then takes.
std::string Cut(std::string_view text, std::size_t width, std::size_t& shown, TextKind kind) {
  std::string kept;
  kept.reserve(text.size());
  shown = 0;
  // A bar kept as text, with the bytes after it left out, could meet the
  // bar of a code kept after them: it is doubled then, to stay a bar.
  bool loneBar = false;
  const bool pipe = kind == TextKind::pipe;
  ForEachPiece(text, kind, [&](std::string_view bytes, bool isShown) {
    if (isShown) {
      if (shown == width) return;
      ++shown;
    }
    if (pipe && loneBar && bytes.front() == '|') kept += '|';
    kept.append(bytes);
    loneBar = bytes == "|";
  });
  return kept;
}

}  // namespace

void PipeWriteAdding(std::string_view text) { PipeWriteAddingJoined(text, {}); }

void PipeWriteAddingLn(std::string_view text) {
  PipeWriteAddingJoined(text, "\r\n");
  ++Session.lineCount;
}

namespace {

std::size_t Width(std::string_view text, TextKind kind) {
  std::size_t width = 0;
  ForEachPiece(text, kind, [&width](std::string_view, bool shown) { width += shown ? 1 : 0; });
  return width;
}

std::string Padded(std::string_view text, std::size_t width, char fill, TextKind kind, int align) {
  std::size_t shown = 0;
  const std::string kept = Cut(text, width, shown, kind);
  const std::size_t room = width - shown;
  const std::size_t left = align < 0 ? 0 : align > 0 ? room : room / 2;
  std::string padded(left, fill);
  padded += kept;
  padded.append(room - left, fill);
  return padded;
}

}  // namespace

std::size_t ShownWidth(std::string_view text) { return Width(text, TextKind::pipe); }
std::size_t RawWidth(std::string_view text) { return Width(text, TextKind::raw); }

std::string PadRight(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::pipe, -1);
}
std::string PadLeft(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::pipe, 1);
}
std::string PadCenter(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::pipe, 0);
}
std::string PadRawRight(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::raw, -1);
}
std::string PadRawLeft(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::raw, 1);
}
std::string PadRawCenter(std::string_view text, std::size_t width, char fill) {
  return Padded(text, width, fill, TextKind::raw, 0);
}

std::string FitWidth(std::string_view text, std::size_t width) {
  std::size_t shown = 0;
  return Cut(text, width, shown, TextKind::pipe);
}
std::string FitRawWidth(std::string_view text, std::size_t width) {
  std::size_t shown = 0;
  return Cut(text, width, shown, TextKind::raw);
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string repeated;
  repeated.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) repeated.append(piece);
  return repeated;
}

namespace {

// A control byte of outside text, which would move the cursor or begin a
// sequence, is shown as this.
constexpr char controlShown = '?';

bool Control(char c) { return detail::ControlByte(c); }

}  // namespace

std::string AsText(std::string_view outside) {
  std::string text(outside);
  for (char& c : text)
    if (Control(c)) c = controlShown;
  return text;
}

std::string AsPipeText(std::string_view outside) {
  std::string text;
  text.reserve(outside.size() + 8);
  for (char c : outside) {
    if (c == '|') text += '|';
    text += Control(c) ? controlShown : c;
  }
  return text;
}

}  // namespace doorkit
