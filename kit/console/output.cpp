// The console's output: every operation through the output interpreter, on
// to the link, or gathered in efficient mode (console/state.h tells where
// bytes wait).
#include "doorkit/console.h"

#include <cstring>

#include "console/internal.h"
#include "console/state.h"
#include "console/hangup.h"
#include "links/in_use.h"
#include "platform/in_use.h"

namespace doorkit {

using namespace detail;

constinit std::uint8_t ConsoleAttr = 7;

void detail::FlushPending() {
  const std::size_t n = console.pendingLength;
  if (n == 0) return;
  console.pendingLength = 0;
  Link().writeOutput(console.pending, n);
}

// The sink of efficient mode: whole blocks of 16 KiB go out as they fill
// (four times fewer writes, and wake-ups of the board's reader, than 4 KiB
// blocks, at a few microseconds' more delay before a long display's first
// bytes go).
void detail::GatherOutput(const char* bytes, std::size_t count) {
  constexpr std::size_t capacity = ConsoleState::pendingCapacity;
  while (count > 0) {
    const std::size_t length = console.pendingLength;
    std::size_t n = capacity - length;
    if (n > count) n = count;
    std::memcpy(console.pending + length, bytes, n);
    console.pendingLength = length + n;
    bytes += n;
    count -= n;
    if (console.pendingLength == capacity) FlushPending();
  }
}

namespace {

[[gnu::always_inline]] inline ScreenOutput StartOutput() {
  SafePoint();
  FollowScreenSize();
  ++console.writes;
  // The caller's kind may change with the session (OpenSession), or the
  // door: it is read where the kit's start told the console to follow it.
  if (console.asciiChosen) [[unlikely]]
    console.screen.ascii =
        console.asciiForEveryCaller || (console.callerKind != nullptr && *console.callerKind != 1);
  ScreenOutput out;
  // Once the console is shut down (a run-time error's report), nothing
  // waits to be passed on.
  out.sink = console.efficient && !console.shutDown ? GatherOutput : Link().writeOutput;
  return out;
}

// The end of one console operation: outside any block, what it wrote goes
// out now.
[[gnu::always_inline]] inline void EndOutput(ScreenOutput& out) {
  out.Flush();
  if (console.blockDepth == 0 && console.pendingLength != 0) FlushPending();
}

void Feed(std::string_view text, ScreenOutput& out) {
  ScreenPrepare(console.screen, ConsoleAttr, out);
  ScreenFeedText(console.screen, ConsoleAttr, text, out);
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  ScreenOutput out = StartOutput();
  Feed(text, out);
  EndOutput(out);
}

void detail::ConsoleWriteUnseen(std::string_view bytes, bool rgb) {
  ScreenOutput out = StartOutput();
  ScreenPrepare(console.screen, ConsoleAttr, out);
  out.Put(bytes);
  EndOutput(out);
  if (rgb) console.rgbSent = true;
}

void detail::ConsoleSetTrueColor(bool takes) { console.trueColor = takes; }
bool detail::ConsoleTrueColor() { return console.trueColor; }

void ConsoleWriteLine(std::string_view text) {
  ScreenOutput out = StartOutput();
  Feed(text, out);
  ScreenFeed(console.screen, ConsoleAttr, '\n', out);
  EndOutput(out);
}

void ConsoleGotoXY(int x, int y) {
  ScreenOutput out = StartOutput();
  ScreenGoto(console.screen, x, y, out);
  EndOutput(out);
}

int ConsoleWhereX() { return console.screen.x; }
int ConsoleWhereY() { return console.screen.y; }

void ConsoleClear() {
  ScreenOutput out = StartOutput();
  // The screen is blanked in the attribute in force.
  ScreenPrepare(console.screen, ConsoleAttr, out);
  ScreenClear(console.screen, out);
  EndOutput(out);
}

int ConsoleScreenWidth() {
  FollowScreenSize();
  return console.screen.width;
}

int ConsoleScreenHeight() {
  FollowScreenSize();
  return console.screen.height;
}

bool ConsoleWindowKnown() {
  FollowScreenSize();
  return console.windowKnown;
}

detail::ConsoleSpot detail::ConsoleHere() {
  const ScreenModel& screen = console.screen;
  return {screen.x, screen.y, screen.pendingWrap, screen.wrapByte, screen.wrapAttr};
}

void detail::ConsoleBackTo(const ConsoleSpot& spot) {
  if (!spot.pendingWrap || spot.x != console.screen.width) {
    ConsoleGotoXY(spot.x, spot.y);
    return;
  }
  // The last column's byte again, in its colours, so that the wrap still
  // to come is back: the cursor alone there would let the next byte take
  // that column.
  const std::uint8_t attr = ConsoleAttr;
  ConsoleGotoXY(spot.x, spot.y);
  ConsoleAttr = spot.wrapAttr;
  const char byte = static_cast<char>(spot.wrapByte);
  ConsoleWrite(std::string_view(&byte, 1));
  ConsoleAttr = attr;
}

bool detail::ConsolePendingWrap() { return console.screen.pendingWrap; }

void detail::ConsoleEraseLastColumn() {
  ScreenOutput out = StartOutput();
  ScreenPrepare(console.screen, ConsoleAttr, out);
  ScreenGoto(console.screen, console.screen.width, console.screen.y, out);
  std::uint8_t attr = ConsoleAttr;
  ScreenFeedText(console.screen, attr, "\x1b[K", out);
  EndOutput(out);
}

int detail::ConsoleRowsAdded(std::string_view text) {
  // The interpreter, on a copy of the screen, that keeps no cell and sends
  // nothing.
  ScreenModel screen = console.screen;
  screen.events = nullptr;
  std::uint8_t attr = ConsoleAttr;
  ScreenOutput out;
  const std::uint32_t before = screen.rowsDown;
  ScreenFeedText(screen, attr, text, out);
  return static_cast<int>(screen.rowsDown - before);
}

void detail::ConsoleBeginBlock() { ++console.blockDepth; }

void detail::ConsoleEndBlock() {
  if (--console.blockDepth == 0) FlushPending();
}

void ConsoleFlush() { FlushPending(); }

std::uint64_t detail::ConsoleWrites() { return console.writes; }

}  // namespace doorkit
