// The probes: questions to the caller's terminal (what it is, which
// character set it speaks), their answers read out of what the caller
// types; and what the kit knows of the terminal, with CTerm's last-column
// flag turned on for the session where it is CTerm.
#include <string_view>

#include "doorkit/console.h"

#include "console/hangup.h"
#include "console/internal.h"
#include "console/state.h"
#include "links/in_use.h"
#include "platform/in_use.h"

namespace doorkit {

using namespace detail;

namespace {

// CTerm's device attributes: ESC [ = 67 ; 84 ; 101 ; 114 ; 109 ; major ;
// minor c, the first five spelling "CTerm".
constexpr int ctermName[] = {67, 84, 101, 114, 109};

// Reads the terminal's answers out of what the caller sends, however many
// digits their numbers have: a cursor position report (ESC [ row ; column
// R) and device attributes (ESC [ ? ... c, ESC [ = ... c, ESC [ > ... c).
// An answer is the terminal's, never the caller's keys. Every other byte is
// a key, kept for the door; an ESC that turns out to begin no answer is a
// key too, and the answer may still follow it.
struct AnswerReader {
  static constexpr int mostParams = 8;

  // What a sequence that may be an answer has brought so far, given back as
  // keys if it is none.
  char held[96];
  std::size_t length = 0;
  enum class State : std::uint8_t { none, escape, csi } state = State::none;
  char marker = 0;
  int params[mostParams] = {};
  int count = 0;  // parameters begun
  bool digits = false;  // the parameter being read has a digit

  // The answers, once they have come.
  int column = -1;
  CallerTerminal terminal;
  bool attributesCame = false;

  void Take(char c, std::int64_t nowNs) {
    switch (state) {
      case State::none:
        if (c == '\x1b') {
          Hold(c);
          state = State::escape;
        } else {
          KeysAdd(console.keys, &c, 1, nowNs);
        }
        return;
      case State::escape:
        if (c != '[') break;
        Hold(c);
        state = State::csi;
        marker = 0;
        count = 0;
        digits = false;
        for (int& p : params) p = 0;
        return;
      case State::csi:
        if (length == sizeof held) break;  // longer than any answer
        if (length == 2 && (c == '?' || c == '=' || c == '>')) {
          Hold(c);
          marker = c;
          return;
        }
        if (c >= '0' && c <= '9') {
          Hold(c);
          if (count == 0) count = 1;
          int& p = params[count - 1 < mostParams ? count - 1 : mostParams - 1];
          p = p > 99999 ? p : p * 10 + (c - '0');
          digits = true;
          return;
        }
        if (c == ';') {
          Hold(c);
          if (count == 0) count = 1;
          ++count;
          digits = false;
          return;
        }
        if (c == 'R' && marker == 0 && count == 2 && digits) {
          column = params[1];
          length = 0;
          state = State::none;
          return;
        }
        if (c == 'c' && marker != 0) {
          Attributes();
          length = 0;
          state = State::none;
          return;
        }
        break;
    }
    // No answer after all: what was held is keys, and this byte is read
    // afresh (an ESC may begin an answer).
    GiveBack(nowNs);
    Take(c, nowNs);
  }

  void Attributes() {
    attributesCame = true;
    terminal = {CallerTerminal::Kind::other, 0, 0};
    if (marker != '=' || count < 5) return;
    for (int i = 0; i < 5; ++i)
      if (params[i] != ctermName[i]) return;
    terminal = {CallerTerminal::Kind::cterm, count > 5 ? params[5] : 0, count > 6 ? params[6] : 0};
  }

  bool Hold(char c) {
    if (length == sizeof held) return false;
    held[length++] = c;
    return true;
  }

  void GiveBack(std::int64_t nowNs) {
    if (length > 0) KeysAdd(console.keys, held, length, nowNs);
    length = 0;
    state = State::none;
  }
};

// The terminal as the kit now knows it; `rowsEndKnown`: its end of a row
// is known (it wraps as xterm's kin do, or it is CTerm).
void Know(const CallerTerminal& terminal, bool rowsEndKnown) {
  if (console.sysopTerminalSet) return;  // the sysop's word stands
  console.terminal = terminal;
  console.rowsEndKnown = rowsEndKnown || terminal.kind == CallerTerminal::Kind::cterm;
  FollowTerminal();
}

// Sends `question` and reads the answers until the position report comes
// (asked last, so that every answer to what was asked before it has come
// by then) or `milliseconds` have passed. What the caller types meanwhile
// is kept.
AnswerReader Ask(std::string_view question, unsigned milliseconds) {
  BeforeWait(true);
  Link().writeOutput(question.data(), question.size());
  AnswerReader reader;
  const std::int64_t deadline = Clock().monotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  while (reader.column < 0 && !console.inputEnded) {
    const std::int64_t left = deadline - Clock().monotonicNs();
    if (left <= 0) break;
    char buffer[64];
    const std::size_t room = KeysRoom(console.keys) < sizeof buffer ? KeysRoom(console.keys) : sizeof buffer;
    if (room == 0) break;  // the caller types faster than the door reads
    const long n = Link().readInput(buffer, room, left);
    if (n < 0) console.inputEnded = true;
    for (long i = 0; i < n; ++i) {
      if (reader.column < 0)
        reader.Take(buffer[i], Clock().monotonicNs());
      else
        KeysAdd(console.keys, buffer + i, 1, Clock().monotonicNs());  // after the report: keys
    }
    SafePoint(true);  // a hang-up ends the door here too
  }
  reader.GiveBack(Clock().monotonicNs());
  // A terminal that told its attributes is known, and its end of a row with
  // it (CTerm's, or xterm's kin's); one that told only where the cursor is
  // is some other ANSI terminal, whose rows may end either way.
  if (reader.attributesCame)
    Know(reader.terminal, true);
  else if (reader.column >= 0 && console.terminal.kind == CallerTerminal::Kind::unknown)
    Know({CallerTerminal::Kind::other, 0, 0}, false);
  return reader;
}

}  // namespace

ConsoleCharset ConsoleProbeCharset(unsigned milliseconds) {
  // At the start of the cursor's row: "é" in UTF-8 (one column there, two
  // CP437 characters elsewhere), a request for the device attributes, then
  // one for the cursor's position.
  const AnswerReader reader = Ask("\r\xC3\xA9\x1b[c\x1b[6n", milliseconds);
  // What the probe showed is blanked, and the cursor put back where the
  // console has it.
  ScreenOutput out;
  out.sink = Link().writeOutput;
  out.Put("\r   ");
  ScreenGoto(console.screen, console.screen.x, console.screen.y, out);
  out.Flush();
  if (reader.column == 2) return ConsoleCharset::utf8;
  if (reader.column == 3) return ConsoleCharset::cp437;
  return ConsoleCharset::unknown;
}

CallerTerminal ConsoleProbeTerminal(unsigned milliseconds) {
  // The sysop's word stands whatever the answer: nobody waits for one.
  if (console.sysopTerminalSet) return ConsoleTerminal();
  Ask("\x1b[c\x1b[6n", milliseconds);
  return ConsoleTerminal();
}

CallerTerminal ConsoleTerminal() { return console.terminal; }

void ConsoleSetTerminal(const CallerTerminal& terminal) { Know(terminal, terminal.kind != CallerTerminal::Kind::unknown); }

namespace {

// The session says the caller takes no ANSI.
bool PlainCaller() { return console.callerKind != nullptr && *console.callerKind != 1; }

}  // namespace

bool detail::ConsoleCTermCaller() {
  return console.terminal.kind == CallerTerminal::Kind::cterm && !PlainCaller();
}

void detail::ConsoleFont(int font) {
  if (font < 0 || font > 255 || font == console.font) return;
  if (font != 0 && !ConsoleCTermCaller()) return;
  // ESC [ 0 ; <font> SP D, written by hand: no C++ runtime in the console.
  char choice[12] = {'\x1b', '[', '0', ';'};
  std::size_t n = 4;
  if (font >= 100) choice[n++] = static_cast<char>('0' + font / 100);
  if (font >= 10) choice[n++] = static_cast<char>('0' + font / 10 % 10);
  choice[n++] = static_cast<char>('0' + font % 10);
  choice[n++] = ' ';
  choice[n++] = 'D';
  ConsoleWrite(std::string_view(choice, n));
  console.font = static_cast<std::uint8_t>(font);
}

int detail::ConsoleFontInUse() { return console.font; }

bool ConsoleSetMouse(bool on) {
  if (on == console.mouseOn) return true;
  if (on && (console.terminal.kind == CallerTerminal::Kind::unknown || PlainCaller())) return false;
  ConsoleWrite(on ? std::string_view("\x1b[?1000h\x1b[?1006h") : mouseOff);
  console.mouseOn = on;
  console.keys.mouse = on;
  return true;
}

bool ConsoleMouseOn() { return console.mouseOn; }

void detail::ConsoleIceColors(bool on) {
  if (on == console.iceColorsOn) return;
  if (on && !ConsoleCTermCaller()) return;
  ConsoleWrite(on ? std::string_view("\x1b[?33h") : iceColorsOff);
  console.iceColorsOn = on;
}

void detail::ConsoleBeginOwnDrawing() {
  ++console.ownDrawing;
  FollowTerminal();
}

void detail::ConsoleEndOwnDrawing() {
  --console.ownDrawing;
  FollowTerminal();
}

void detail::FollowTerminal() {
  ScreenModel& screen = console.screen;
  // Where the end of a row is not known, the kit's own drawing never
  // leaves the bottom-right cell to the terminal's wrap.
  screen.guardCorner = console.ownDrawing > 0 && !console.rowsEndKnown;
  if (console.terminal.kind != CallerTerminal::Kind::cterm || screen.cterm) return;
  // CTerm wraps at once where a byte is written in the last column; its
  // xterm-like last-column flag, on for the session, makes its rows end as
  // every other terminal's do (and as the console follows them). Only
  // CTerm is sent it: to ANSI.SYS and its kin it selects a video mode.
  screen.cterm = true;
  screen.wrapAtOnce = true;
  if (!console.linkReady) return;  // at the console's start, then
  ConsoleWrite("\x1b[=4h");
  console.lastColumnFlagOn = true;
}

}  // namespace doorkit
