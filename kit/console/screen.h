// The console's output interpreter: what the caller's screen shows now.
//
// It takes the bytes of every console write (runs of shown bytes whole, the
// rest a byte at a time), passes them on to the terminal, and keeps the
// attribute and the cursor in step with what the terminal does with them.
// Its parser state persists between writes, so a sequence split over many
// writes is handled exactly like one written whole.
#pragma once

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>

namespace doorkit::detail {

// Efficient mode's sink, which gathers the bytes it is given into blocks
// of its own (the console's output).
void GatherOutput(const char* bytes, std::size_t count);
inline constexpr void (*gatheringSink)(const char*, std::size_t) = GatherOutput;

// Bytes on their way to the terminal, gathered for one write.
struct ScreenOutput {
  static constexpr std::size_t capacity = 1024;
  char bytes[capacity];
  std::size_t length = 0;
  // Called when the buffer is full, and at the end of each console write.
  void (*sink)(const char* bytes, std::size_t count) = nullptr;
  // Bytes of the text being fed that go on exactly as they came (shown
  // text, whole sequences, line ends), left where they are until a byte
  // of another kind comes: then copied on in one piece. Whoever holds
  // bytes releases them before the text they are in goes.
  const char* held = nullptr;
  std::size_t heldCount = 0;

  void Put(char c) {
    if (heldCount != 0) [[unlikely]] Release();
    if (length == capacity) Drain();
    bytes[length++] = c;
  }
  void Put(std::string_view text) {
    if (heldCount != 0) Release();
    Append(text.data(), text.size());
  }
  void Hold(const char* from, std::size_t count) {
    if (heldCount != 0) {
      if (held + heldCount == from) {
        heldCount += count;
        return;
      }
      Release();
    }
    held = from;
    heldCount = count;
  }
  [[gnu::noinline]] void Release() {
    const char* from = held;
    const std::size_t count = heldCount;
    held = nullptr;
    heldCount = 0;
    // Efficient mode's sink gathers what it is given: a long run goes to
    // it at once rather than through this buffer.
    if (count >= capacity && sink == gatheringSink) {
      Drain();
      sink(from, count);
      return;
    }
    Append(from, count);
  }
  void Flush() {
    if (heldCount != 0) [[unlikely]] Release();
    Drain();
  }

 private:
  void Drain() {
    if (length > 0 && sink != nullptr) sink(bytes, length);
    length = 0;
  }
  void Append(const char* from, std::size_t count) {
    while (count > 0) {
      if (length == capacity) Drain();
      std::size_t n = capacity - length;
      if (n > count) n = count;
      std::memcpy(bytes + length, from, n);
      length += n;
      from += n;
      count -= n;
    }
  }
};

// What the interpreter tells of the screen's cells as it follows the
// bytes, for a screen kept cell by cell: what it prints, erases and
// scrolls, and the sequences it passes on without following, after which
// a kept screen can no longer be sure it shows what the terminal does.
// Columns and rows count from 1; attributes are PC attributes.
struct ScreenEvents {
  void* context = nullptr;
  // A shown byte at (x, y), in `attr`.
  void (*printed)(void* context, int x, int y, unsigned char byte, std::uint8_t attr) = nullptr;
  // Row y, columns `from` to `to`, blanked in the background of `attr`.
  void (*erased)(void* context, int y, int from, int to, std::uint8_t attr) = nullptr;
  // Every row moved up by one, and the bottom row blanked in the
  // background of `attr`.
  void (*scrolled)(void* context, std::uint8_t attr) = nullptr;
  // A sequence or control that may change the cells, or the cursor, in a
  // way the interpreter does not follow (inserting, deleting, scrolling
  // regions, other character sets, the terminal's modes).
  void (*unsure)(void* context) = nullptr;
  // A run of `count` shown bytes from (x, y) on, along one row, in `attr`;
  // where it is null, each byte is told by `printed`.
  void (*printedRun)(void* context, int x, int y, const char* bytes, std::size_t count, std::uint8_t attr) = nullptr;
  // The screen's size changed to `columns` by `rows` (told with the new
  // size in force, the cursor already on it); where it is null, `unsure`
  // is told instead.
  void (*resized)(void* context, int columns, int rows) = nullptr;
  // The whole screen blanked in the background of `attr` (a clear, a
  // reset); where it is null, each row is told by `erased`.
  void (*cleared)(void* context, std::uint8_t attr) = nullptr;
};

// A cell blanked (erased, scrolled in) in `attr`: its background, and light
// grey's foreground, which a blank never shows.
constexpr std::uint8_t ScreenBlankAttr(std::uint8_t attr) { return static_cast<std::uint8_t>((attr & 0x70) | 0x07); }

enum class ScreenParse : std::uint8_t {
  ground,
  escape,              // after ESC
  escapeIntermediate,  // ESC, then bytes 0x20-0x2F
  csi,                 // ESC [
  string,              // ESC ] (and P, X, ^, _): a string up to BEL or ESC
  stringEscape,        // ESC inside such a string
  music,               // CTerm's ESC [ | (and ESC [ N): notes up to byte 14, shown nowhere
};

struct ScreenModel {
  static constexpr int maxParams = 16;

  int width = 80;
  int height = 24;
  int x = 1;
  int y = 1;
  // Writing in the last column leaves the cursor there; the next printable
  // byte wraps to the next row first (as xterm and its kin do).
  bool pendingWrap = false;
  // The byte (as written, before any UTF-8) and the attribute of the last
  // column while a wrap is still to come: what puts the wrap back where
  // the cursor returns there.
  unsigned char wrapByte = ' ';
  std::uint8_t wrapAttr = 7;
  // The terminal's end of a row. With `wrapAtOnce` (CTerm's own, without
  // its xterm-like last-column flag) a byte written in the last column
  // moves the cursor on to the next row at once, scrolling on the bottom
  // one. Without `autowrap` (CSI ? 7 l) the cursor stays in the last
  // column and the next byte takes its place.
  bool wrapAtOnce = false;
  bool autowrap = true;
  // The terminal is CTerm: it reads CSI = 4 h and l (its last-column flag)
  // and CSI ? 33 h and l (iCE colours); to any other, CSI = n h selects a
  // video mode.
  bool cterm = false;
  // CSI = 5 h: CTerm keeps its last-column flag across a reset.
  bool lastColumnForced = false;
  // The bottom-right cell is written with autowrap off, so that no
  // terminal's wrap can scroll the screen (the kit's own drawing, where the
  // terminal is not known).
  bool guardCorner = false;
  // Rows the cursor has moved down (line feeds and wraps), for the pager.
  std::uint32_t rowsDown = 0;
  // ESC 7 keeps the cursor and the attribute, CSI s the cursor alone.
  int savedX = 1;
  int savedY = 1;
  std::uint8_t savedAttr = 7;
  std::uint8_t savedBright = 0;
  int savedCsiX = 1;
  int savedCsiY = 1;
  // The attribute the terminal shows now.
  std::uint8_t shownAttr = 7;
  // Where its bright foreground (bit 3) comes from: bold (SGR 1), a bright
  // colour (SGR 90 to 97), or both; each is undone on its own (SGR 22, and
  // SGR 30 to 37 and 39), as terminals keep them apart.
  std::uint8_t bright = 0;
  // The last byte sent: a line end needs a CR of its own unless one
  // came just before it.
  char lastSent = 0;

  // Shown bytes from 0x80 up go out as the UTF-8 of their CP437
  // character; the cursor still moves one column for each.
  bool utf8 = false;
  // Otherwise, with this on, they go out as their ASCII stand-ins.
  bool ascii = false;

  // Told of the cells, where a screen is kept cell by cell (null: not).
  ScreenEvents* events = nullptr;

  ScreenParse parse = ScreenParse::ground;
  // A private marker (< = > ?) or an intermediate byte came: a sequence the
  // console passes on and does not act on.
  bool csiIgnored = false;
  // The first such byte.
  char csiMarker = 0;
  bool paramOverflow = false;  // parameters beyond the last slot are dropped
  int paramCount = 0;
  std::uint16_t params[maxParams] = {};
  bool paramGiven[maxParams] = {};
};

// Interprets one byte written by the program; `attr` is ConsoleAttr.
void ScreenFeed(ScreenModel& screen, std::uint8_t& attr, unsigned char byte,
                ScreenOutput& out);

// Interprets the bytes written by the program, as ScreenFeed one by one
// does, with runs of printable text taken whole (ScreenFeedRuns). One byte,
// as the default mode's file display writes, goes straight to ScreenFeed,
// without a run's set-up.
void ScreenFeedRuns(ScreenModel& screen, std::uint8_t& attr, std::string_view text,
                    ScreenOutput& out);
inline void ScreenFeedText(ScreenModel& screen, std::uint8_t& attr, std::string_view text,
                           ScreenOutput& out) {
  if (text.size() == 1)
    ScreenFeed(screen, attr, static_cast<unsigned char>(text[0]), out);
  else
    ScreenFeedRuns(screen, attr, text, out);
}

// Before output of the console's own (an attribute change, a cursor move, a
// clear): a sequence left half-written by the program is abandoned, and the
// terminal is given `attr` if it shows another.
void ScreenPrepare(ScreenModel& screen, std::uint8_t attr, ScreenOutput& out);

// The sequence that makes the terminal show `attr`.
void ScreenPutAttr(std::uint8_t attr, ScreenOutput& out);

void ScreenGoto(ScreenModel& screen, int x, int y, ScreenOutput& out);
void ScreenClear(ScreenModel& screen, ScreenOutput& out);

// At shutdown: cancels a sequence left half-written, so that nothing the
// program began swallows what the board writes next.
void ScreenFinish(ScreenModel& screen, ScreenOutput& out);

// Applies new screen dimensions, keeping the cursor on the screen.
void ScreenResize(ScreenModel& screen, int columns, int rows);

}  // namespace doorkit::detail
