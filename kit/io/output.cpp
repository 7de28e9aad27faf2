#include "doorkit/output.h"

#include "doorkit/console.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/pipe_codes.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

// Colour sequences by colour number. The foreground sequences of 0 to 7
// begin with 0, which resets the background too: that is why SetColor sends
// the background second.
constexpr std::string_view foregroundSequences[16] = {
    "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
    "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
    "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m",
};

constexpr std::string_view backgroundSequences[8] = {
    "\x1b[40m", "\x1b[44m", "\x1b[42m", "\x1b[46m",
    "\x1b[41m", "\x1b[45m", "\x1b[43m", "\x1b[47m",
};

// A text of up to 255 bytes and its line end are cut at 255 together, as
// they always were; a longer text is written whole, and then its line end.
constexpr bool Short(std::string_view text) { return text.size() <= Text::capacity(); }

Text WithLineEnd(std::string_view text) {
  Text line = text;
  line += "\r\n";
  return line;
}

void WriteByte(char c) { RawWrite(std::string_view(&c, 1)); }

}  // namespace

void RawWrite(std::string_view text) {
  // Nothing to check afterwards: console output never fails (a write the
  // link does not take is lost).
  ConsoleWrite(text);
}

void RawWriteLn(std::string_view text) {
  if (Short(text)) {
    RawWrite(WithLineEnd(text));
  } else {
    detail::ConsoleBeginBlock();
    RawWrite(text);
    RawWrite("\r\n");
    detail::ConsoleEndBlock();
  }
  ++Session.lineCount;
}

void detail::ActOnPipeCode(PipeToken token, std::uint8_t fg, std::uint8_t bg, bool adding) {
  using Kind = PipeToken::Kind;
  switch (token.kind) {
    case Kind::foreground:
      // Adding: a dark foreground's sequence resets the background too, so
      // it is sent again; a bright one's leaves it.
      if (adding)
        SetColor(token.value, token.value < 8 ? BackgroundOf(ConsoleAttr) : 255);
      else
        SetColor(token.value, bg);
      break;
    case Kind::background:
      SetColor(adding ? 255 : fg, token.value);
      break;
    case Kind::attribute:
      SetColor(ForegroundOf(token.value), BackgroundOf(token.value));
      break;
    case Kind::rgbForeground:
      SetRgbForeground({token.rgb[0], token.rgb[1], token.rgb[2]});
      break;
    case Kind::rgbBackground:
      SetRgbBackground({token.rgb[0], token.rgb[1], token.rgb[2]});
      break;
    case Kind::clear:
      ClearScreen();
      break;
    case Kind::lineEnd:
      RawWriteLn("");
      break;
    case Kind::text:
      break;
  }
}

namespace {

// Writes `text`, then `end`, read as one text.
void PipeWriteJoined(std::string_view text, std::string_view end) {
  detail::ConsoleBeginBlock();
  // Taken once: every code of this call uses the colours in force as it
  // began, not those an earlier code of the same call has set.
  const std::uint8_t fg = ForegroundOf(ConsoleAttr);
  const std::uint8_t bg = BackgroundOf(ConsoleAttr);
  detail::ReadPipeText(text, end, false, [fg, bg](detail::PipeToken token) {
    if (token.kind == detail::PipeToken::Kind::text)
      WriteByte(static_cast<char>(token.value));
    else
      detail::ActOnPipeCode(token, fg, bg, false);
  });
  detail::ConsoleEndBlock();
}

}  // namespace

void PipeWrite(std::string_view text) { PipeWriteJoined(text, {}); }

void PipeWriteLn(std::string_view text) {
  if (Short(text))
    PipeWriteJoined(WithLineEnd(text), {});
  else
    PipeWriteJoined(text, "\r\n");
  ++Session.lineCount;
}

void TextWrite(std::string_view outside) {
  detail::ConsoleBeginBlock();
  // In runs between control bytes, each of which shows as "?".
  std::size_t start = 0;
  for (std::size_t i = 0; i <= outside.size(); ++i) {
    const bool end = i == outside.size();
    const unsigned char byte = end ? 0 : static_cast<unsigned char>(outside[i]);
    if (!end && !detail::ControlByte(byte)) continue;
    if (i > start) RawWrite(Slice(outside, start, i - start));
    if (!end) RawWrite("?");
    start = i + 1;
  }
  detail::ConsoleEndBlock();
}

void TextWriteLn(std::string_view outside) {
  detail::ConsoleBeginBlock();
  TextWrite(outside);
  RawWriteLn("");
  detail::ConsoleEndBlock();
}

void ClearScreen() {
  ConsoleClear();
  Session.lineCount = 1;
}

void EraseBack(std::uint8_t count) {
  detail::ConsoleBeginBlock();
  int left = count;
  // Just after the last column's byte the cursor stands on it, a wrap still
  // to come: a backspace from there would blank the column before it. That
  // byte is blanked where it stands (an ANSI caller's terminal is told
  // where), and the rest as ever.
  if (left > 0 && AnsiCaller() && detail::ConsolePendingWrap()) {
    detail::ConsoleEraseLastColumn();
    --left;
  }
  for (int i = 0; i < left; ++i) RawWrite("\b \b");
  detail::ConsoleEndBlock();
}

void SetColor(std::uint8_t fg, std::uint8_t bg) {
  if (!AnsiCaller()) return;
  detail::ConsoleBeginBlock();
  if (fg <= 15) RawWrite(foregroundSequences[fg]);
  if (bg <= 7) RawWrite(backgroundSequences[bg]);
  detail::ConsoleEndBlock();
}

namespace {

// The sixteen colours as a VGA shows them, in the PC's order.
constexpr Rgb vgaColors[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

std::uint8_t Nearest(Rgb colour, int among) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < among; ++i) {
    const long r = colour.red - vgaColors[i].red, g = colour.green - vgaColors[i].green,
               b = colour.blue - vgaColors[i].blue;
    const long distance = r * r + g * g + b * b;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// ESC [ then the numbers given, then `final`.
Text Sequence(std::initializer_list<int> numbers, char final) {
  Text sequence = "\x1b[";
  bool first = true;
  for (const int n : numbers) {
    if (!first) sequence += ';';
    first = false;
    AppendDecimal(sequence, static_cast<std::uint8_t>(n));
  }
  sequence += final;
  return sequence;
}

void SendRgb(Rgb c, bool foreground) {
  if (detail::ConsoleCTermCaller())
    detail::ConsoleWriteUnseen(Sequence({foreground ? 1 : 0, c.red, c.green, c.blue}, 't'), true);
  else if (detail::ConsoleTrueColor())
    detail::ConsoleWriteUnseen(Sequence({foreground ? 38 : 48, 2, c.red, c.green, c.blue}, 'm'), true);
}

}  // namespace

std::uint8_t NearestColor(Rgb colour) { return Nearest(colour, 16); }
std::uint8_t NearestBackground(Rgb colour) { return Nearest(colour, 8); }

void SetRgbForeground(Rgb colour) {
  if (!AnsiCaller()) return;
  detail::ConsoleBeginBlock();
  const std::uint8_t nearest = NearestColor(colour);
  SetColor(nearest, nearest < 8 ? BackgroundOf(ConsoleAttr) : 255);
  SendRgb(colour, true);
  detail::ConsoleEndBlock();
}

void SetRgbBackground(Rgb colour) {
  if (!AnsiCaller()) return;
  detail::ConsoleBeginBlock();
  SetColor(255, NearestBackground(colour));
  SendRgb(colour, false);
  detail::ConsoleEndBlock();
}

void SetTrueColorTerminal(bool takes) { detail::ConsoleSetTrueColor(takes); }

void MoveCursor(std::uint8_t x, std::uint8_t y) {
  if (!AnsiCaller()) return;
  Text sequence = "\x1b[";
  AppendDecimal(sequence, y);
  sequence += ';';
  AppendDecimal(sequence, x);
  sequence += 'H';
  RawWrite(sequence);
}

void ClearToEol() {
  if (AnsiCaller()) RawWrite("\x1b[K");
}

void StatusWrite(std::uint8_t x, std::uint8_t y, std::string_view text,
                 std::uint8_t attr) {
  detail::ConsoleBeginBlock();
  detail::ConsoleBeginOwnDrawing();
  const std::uint8_t savedAttr = ConsoleAttr;
  // The cursor, and a wrap still to come after a full row, as they were.
  const detail::ConsoleSpot saved = detail::ConsoleHere();
  ConsoleAttr = attr;
  ConsoleGotoXY(x, y);
  // Unchecked, as a status line must never stop the door.
  ConsoleWrite(text);
  ConsoleAttr = savedAttr;
  detail::ConsoleBackTo(saved);
  detail::ConsoleEndOwnDrawing();
  detail::ConsoleEndBlock();
}

Text IntToStr(std::int32_t value) { return IntToStr(static_cast<std::int64_t>(value)); }

Text IntToStr(std::int64_t value) {
  Text digits;
  AppendDecimal(digits, value);
  return digits;
}

Text IntToStr(std::uint64_t value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Text text;
  while (count > 0) text.Append(digits[--count]);
  return text;
}

}  // namespace doorkit
