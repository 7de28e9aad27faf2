// The console: output through the interpreter, keys through the decoder,
// both over the platform.
#include "doorkit/console.h"

#include "console_internal.h"

#include <csignal>
#include <cstdlib>

#include "keys.h"
#include "screen.h"
#include "terminal.h"

namespace doorkit {

using namespace detail;

constinit std::uint8_t ConsoleAttr = 7;

namespace {

const ConsolePlatform* platform = &systemPlatform;
ConsolePlatform replacement;

constinit ScreenModel screen;
constinit KeyDecoder keys;

// A key already decided by ConsoleKeyPressed and not yet read.
bool keyHeld = false;
std::uint8_t heldKey = 0;
bool inputEnded = false;
// The last idle pause waited its full length for input and none came: the
// next test for a key (GetKey's next pass) need not ask the link again. It
// saves one system call of the two each pass of a waiting door would make.
bool inputQuiet = false;

bool started = false;
// After shutdown the console still writes, but runs no handler.
bool shutDown = false;

volatile std::sig_atomic_t attentionRequested = 0;
bool attentionRunning = false;
void (*attentionHandler)() = nullptr;
void (*inputEndHandler)() = nullptr;

// Every output and every wait passes here first.
void SafePoint() {
  if (!attentionRequested || attentionRunning || shutDown) return;
  attentionRequested = 0;
  platform->startGraceTimer(0);  // the ending is in ordinary hands now
  attentionRunning = true;
  if (attentionHandler != nullptr) attentionHandler();
  attentionRunning = false;
}

bool windowKnown = false;

void FollowScreenSize() {
  int width = screen.width, height = screen.height;
  windowKnown = platform->screenSize(width, height);
  if (width != screen.width || height != screen.height)
    ScreenResize(screen, width, height);
}

ScreenOutput StartOutput() {
  SafePoint();
  FollowScreenSize();
  ScreenOutput out;
  out.sink = platform->writeOutput;
  return out;
}

void Feed(std::string_view text, ScreenOutput& out) {
  ScreenPrepare(screen, ConsoleAttr, out);
  for (char c : text) ScreenFeed(screen, ConsoleAttr, static_cast<unsigned char>(c), out);
}

std::int64_t Now() { return platform->monotonicNs(); }

// Reads what the link has within `timeoutNs` into the decoder. Returns the
// number of bytes read, 0 when none came.
long Fill(std::int64_t timeoutNs) {
  if (inputEnded) return 0;
  std::size_t room = KeysRoom(keys);
  if (room == 0) return 0;
  char buffer[KeyDecoder::capacity];
  long n = platform->readInput(buffer, room, timeoutNs);
  if (n > 0) {
    KeysAdd(keys, buffer, static_cast<std::size_t>(n), Now());
    return n;
  }
  if (n < 0) inputEnded = true;
  return 0;
}

bool Decide(std::uint8_t& key) {
  if (KeysEmpty(keys)) return false;  // the usual case while a door waits
  // The clock is read only when a lone ESC waits for its 10 ms.
  std::int64_t now = KeysEscWaiting(keys) ? Now() : 0;
  return KeysNext(keys, now, inputEnded, key);
}

[[noreturn]] void EndOfInput() {
  if (inputEndHandler != nullptr) inputEndHandler();
  std::exit(0);
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  ScreenOutput out = StartOutput();
  Feed(text, out);
  out.Flush();
}

void ConsoleWriteLine(std::string_view text) {
  ScreenOutput out = StartOutput();
  Feed(text, out);
  ScreenFeed(screen, ConsoleAttr, '\n', out);
  out.Flush();
}

void ConsoleGotoXY(int x, int y) {
  ScreenOutput out = StartOutput();
  ScreenGoto(screen, x, y, out);
  out.Flush();
}

int ConsoleWhereX() { return screen.x; }
int ConsoleWhereY() { return screen.y; }

void ConsoleClear() {
  ScreenOutput out = StartOutput();
  // The screen is blanked in the attribute in force.
  ScreenPrepare(screen, ConsoleAttr, out);
  ScreenClear(screen, out);
  out.Flush();
}

int ConsoleScreenWidth() {
  FollowScreenSize();
  return screen.width;
}

int ConsoleScreenHeight() {
  FollowScreenSize();
  return screen.height;
}

bool ConsoleWindowKnown() {
  FollowScreenSize();
  return windowKnown;
}

bool ConsoleKeyPressed() {
  SafePoint();
  if (keyHeld) return true;
  if (!inputQuiet) Fill(0);
  inputQuiet = false;
  if (Decide(heldKey)) {
    keyHeld = true;
    return true;
  }
  if (inputEnded) EndOfInput();
  return false;
}

std::uint8_t ConsoleReadKey() {
  inputQuiet = false;
  for (;;) {
    SafePoint();
    if (keyHeld) {
      keyHeld = false;
      return heldKey;
    }
    std::uint8_t key;
    if (Decide(key)) return key;
    if (inputEnded) EndOfInput();
    // Without limit, or until a pending ESC is decided.
    Fill(KeysEscDecidedInNs(keys, Now()));
  }
}

void ConsoleDelay(unsigned milliseconds) {
  SafePoint();
  platform->sleep(static_cast<std::int64_t>(milliseconds) * 1'000'000);
  SafePoint();
}

void detail::ConsoleIdle(unsigned milliseconds) {
  SafePoint();
  std::int64_t ns = static_cast<std::int64_t>(milliseconds) * 1'000'000;
  if (keyHeld) return;
  if (inputEnded || KeysRoom(keys) == 0) {
    platform->sleep(ns);
  } else {
    std::int64_t pending = KeysEmpty(keys) ? -1 : KeysEscDecidedInNs(keys, Now());
    if (pending >= 0 && pending < ns) ns = pending;
    inputQuiet = Fill(ns) == 0 && pending < 0;
  }
  SafePoint();
}

TimeOfDay ConsoleTimeOfDay() { return platform->timeOfDay(); }

void detail::ConsoleStartUp() {
  if (started) return;
  started = true;
  platform->startUp();
  FollowScreenSize();
  std::atexit(ConsoleShutdown);
}

void detail::ConsoleShutdown() {
  if (shutDown) return;
  shutDown = true;
  platform->startGraceTimer(0);
  ScreenOutput out;
  out.sink = platform->writeOutput;
  ScreenFinish(screen, out);
  out.Flush();
  platform->restore();
}

void detail::ConsoleRequestAttention() {
  attentionRequested = 1;
  platform->hangUp();
}

void ConsoleSafePoint() { SafePoint(); }

void detail::ConsoleStartGraceTimer(std::int64_t nanoseconds) {
  platform->startGraceTimer(nanoseconds);
}

void detail::ConsoleEndAtOnce() {
  if (!attentionRequested || shutDown) return;
  shutDown = true;
  // What the interrupted flow sent last is not known here: the CAN ends any
  // sequence it may have cut short, and terminals ignore it otherwise.
  char bytes[16];
  std::size_t n = 0;
  bytes[n++] = 0x18;
  if (screen.shownAttr != 7)
    for (char c : std::string_view("\x1b[0m")) bytes[n++] = c;
  bytes[n++] = '\r';
  bytes[n++] = '\n';
  platform->writeOutput(bytes, n);
  platform->restore();
  std::_Exit(0);
}

void detail::ConsoleSetAttentionHandler(void (*handler)()) { attentionHandler = handler; }

void detail::ConsoleSetInputEndHandler(void (*handler)()) { inputEndHandler = handler; }

const ConsolePlatform& ConsoleSystemPlatform() { return systemPlatform; }

const ConsolePlatform& detail::Platform() { return *platform; }

void ConsoleUsePlatform(const ConsolePlatform& newPlatform) {
  replacement = newPlatform;
  platform = &replacement;
  screen = ScreenModel{};
  keys = KeyDecoder{};
  keyHeld = false;
  inputEnded = false;
  inputQuiet = false;
  attentionRequested = 0;
  shutDown = false;
  ConsoleAttr = 7;
  FollowScreenSize();
}

}  // namespace doorkit
