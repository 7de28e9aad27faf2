// The charset probe: a question to the caller's terminal, and its answer
// (a cursor position report) read out of what the caller types.
#include "doorkit/console.h"

#include "console/state.h"
#include "console/hangup.h"
#include "platform/in_use.h"

namespace doorkit {

using namespace detail;

namespace {

// Reads a cursor position report (ESC [ row ; column R) out of what the
// caller sends, however many digits its numbers have: a report is the
// terminal's, never the caller's keys. Every other byte is a key, kept for
// the door; an ESC that turns out to begin no report is a key too, and the
// report may still follow it.
struct PositionReader {
  enum class State : std::uint8_t { none, escape, row, column };

  // What a sequence that may be a report has brought so far, given back as
  // keys if it is none. Digits beyond the room here are only counted.
  char held[64];
  std::size_t length = 0;
  State state = State::none;
  int digits = 0;  // of the number being read
  int value = 0;   // the column's, kept from growing past 99999
  int column = -1;  // once the report has come

  void Take(char c, std::int64_t nowNs) {
    const bool digit = c >= '0' && c <= '9';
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
        state = State::row;
        digits = 0;
        return;
      case State::row:
        if (digit) {
          Hold(c);
          ++digits;
          return;
        }
        if (c != ';' || digits == 0) break;
        Hold(c);
        state = State::column;
        digits = 0;
        value = 0;
        return;
      case State::column:
        if (digit) {
          Hold(c);
          ++digits;
          value = value > 9999 ? value : value * 10 + (c - '0');
          return;
        }
        if (c != 'R' || digits == 0) break;
        column = value;
        length = 0;
        state = State::none;
        return;
    }
    // No report after all: what was held is keys, and this byte is read
    // afresh (an ESC may begin the report).
    GiveBack(nowNs);
    Take(c, nowNs);
  }

  void Hold(char c) {
    if (length < sizeof held) held[length++] = c;
  }

  void GiveBack(std::int64_t nowNs) {
    if (length > 0) KeysAdd(console.keys, held, length, nowNs);
    length = 0;
    state = State::none;
  }
};

}  // namespace

ConsoleCharset ConsoleProbeCharset(unsigned milliseconds) {
  BeforeWait(true);
  // At the start of the cursor's row: "é" in UTF-8 (one column there, two
  // CP437 characters elsewhere), then a request for the cursor's position.
  static constexpr std::string_view probe = "\r\xC3\xA9\x1b[6n";
  Link().writeOutput(probe.data(), probe.size());
  PositionReader reader;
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

}  // namespace doorkit
