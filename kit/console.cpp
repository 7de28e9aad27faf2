// The console: output through the interpreter, keys through the decoder,
// both over the platform.
#include "doorkit/console.h"

#include "console_internal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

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

// ---- Efficient mode ----
bool doorChoseEfficient = false;
int sysopChoice = -1;  // DOORKIT_EFFICIENT: 1 on, 0 off, -1 not set
bool efficient = false;

// What efficient mode has gathered and not yet passed on. The length is
// read by the signal handler's last-resort ending.
constexpr std::size_t pendingCapacity = 4096;
char pending[pendingCapacity];
volatile std::size_t pendingLength = 0;
int blockDepth = 0;

void FlushPending() {
  const std::size_t n = pendingLength;
  if (n == 0) return;
  pendingLength = 0;
  platform->writeOutput(pending, n);
}

// The sink of efficient mode: whole blocks of 4 KiB go out as they fill.
void Gather(const char* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t length = pendingLength;
    std::size_t n = pendingCapacity - length;
    if (n > count) n = count;
    std::memcpy(pending + length, bytes, n);
    pendingLength = length + n;
    bytes += n;
    count -= n;
    if (pendingLength == pendingCapacity) FlushPending();
  }
}

int ReadSysopChoice() {
  const char* value = std::getenv("DOORKIT_EFFICIENT");
  if (value == nullptr) return -1;
  for (const char* on : {"1", "on", "yes", "true"})
    if (std::strcmp(value, on) == 0) return 1;
  for (const char* off : {"0", "off", "no", "false"})
    if (std::strcmp(value, off) == 0) return 0;
  return -1;
}

void SettleMode() {
  const bool now = sysopChoice >= 0 ? sysopChoice == 1 : doorChoseEfficient;
  if (!now) FlushPending();
  efficient = now;
}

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
  // Once the console is shut down (a run-time error's report), nothing
  // waits to be passed on.
  out.sink = efficient && !shutDown ? Gather : platform->writeOutput;
  return out;
}

// The end of one console operation: outside any block, what it wrote goes
// out now.
void EndOutput(ScreenOutput& out) {
  out.Flush();
  if (blockDepth == 0) FlushPending();
}

// Before every wait: nothing gathered waits with the door.
void BeforeWait() {
  FlushPending();
  SafePoint();
}

void Feed(std::string_view text, ScreenOutput& out) {
  ScreenPrepare(screen, ConsoleAttr, out);
  // The default mode's file display writes a byte at a time: it goes
  // straight to the byte interpreter.
  if (text.size() == 1)
    ScreenFeed(screen, ConsoleAttr, static_cast<unsigned char>(text[0]), out);
  else
    ScreenFeedText(screen, ConsoleAttr, text, out);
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
  EndOutput(out);
}

void ConsoleWriteLine(std::string_view text) {
  ScreenOutput out = StartOutput();
  Feed(text, out);
  ScreenFeed(screen, ConsoleAttr, '\n', out);
  EndOutput(out);
}

void ConsoleGotoXY(int x, int y) {
  ScreenOutput out = StartOutput();
  ScreenGoto(screen, x, y, out);
  EndOutput(out);
}

int ConsoleWhereX() { return screen.x; }
int ConsoleWhereY() { return screen.y; }

void ConsoleClear() {
  ScreenOutput out = StartOutput();
  // The screen is blanked in the attribute in force.
  ScreenPrepare(screen, ConsoleAttr, out);
  ScreenClear(screen, out);
  EndOutput(out);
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
  BeforeWait();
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
  FlushPending();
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
  BeforeWait();
  platform->sleep(static_cast<std::int64_t>(milliseconds) * 1'000'000);
  SafePoint();
}

void detail::ConsoleIdle(unsigned milliseconds) {
  ConsoleIdleNs(static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

void detail::ConsoleIdleNs(std::int64_t ns) {
  BeforeWait();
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

void ConsoleSetEfficient(bool on) {
  doorChoseEfficient = on;
  SettleMode();
}

bool ConsoleEfficient() { return efficient; }

void detail::ConsoleBeginBlock() { ++blockDepth; }

void detail::ConsoleEndBlock() {
  if (--blockDepth == 0) FlushPending();
}


void ConsoleFlush() { FlushPending(); }

void detail::ConsoleStartUp() {
  if (started) return;
  started = true;
  sysopChoice = ReadSysopChoice();
  SettleMode();
  platform->startUp();
  FollowScreenSize();
  std::atexit(ConsoleShutdown);
}

void detail::ConsoleShutdown() {
  if (shutDown) return;
  shutDown = true;
  platform->startGraceTimer(0);
  FlushPending();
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
  // What efficient mode had gathered goes first, as far as it is known to
  // be written. What the interrupted flow sent last is not known here: the
  // CAN ends any sequence it may have cut short, and terminals ignore it
  // otherwise.
  if (const std::size_t gathered = pendingLength; gathered > 0) platform->writeOutput(pending, gathered);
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
  pendingLength = 0;
  blockDepth = 0;
  // A replaced platform is a test's own world: the sysop's variable is
  // for the real one.
  doorChoseEfficient = false;
  sysopChoice = -1;
  SettleMode();
  FollowScreenSize();
}

}  // namespace doorkit
