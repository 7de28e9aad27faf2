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

// A sysop's switch in the door's environment: 1 on, 0 off, -1 not set (or
// set to something else).
int ReadSysopSwitch(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return -1;
  for (const char* on : {"1", "on", "yes", "true"})
    if (std::strcmp(value, on) == 0) return 1;
  for (const char* off : {"0", "off", "no", "false"})
    if (std::strcmp(value, off) == 0) return 0;
  return -1;
}

// The sysop's switch where it is set, the door's choice otherwise.
bool Chosen(int sysop, bool door) { return sysop >= 0 ? sysop == 1 : door; }

// ---- The caller's character set ----
bool doorChoseUtf8 = false;
int sysopUtf8 = -1;  // DOORKIT_UTF8

void SettleCharset() {
  const bool utf8 = Chosen(sysopUtf8, doorChoseUtf8);
  screen.utf8 = utf8;
  keys.utf8 = utf8;
}

void SettleMode() {
  const bool now = Chosen(sysopChoice, doorChoseEfficient);
  if (!now) FlushPending();
  efficient = now;
}

bool started = false;
// After shutdown the console still writes, but runs no handler.
bool shutDown = false;

volatile std::sig_atomic_t attentionRequested = 0;
bool attentionRunning = false;
bool (*attentionHandler)(bool waitingForCaller) = nullptr;
void (*inputEndHandler)() = nullptr;

// Every output and every wait passes here first. `waitingForCaller`: a
// wait for a key (or the probe's answer), which only the caller can end.
void SafePoint(bool waitingForCaller = false) {
  if (!attentionRequested || attentionRunning || shutDown || attentionHandler == nullptr) return;
  attentionRequested = 0;
  attentionRunning = true;
  // A handler that does not take it now leaves it for a later safe point.
  if (!attentionHandler(waitingForCaller)) attentionRequested = 1;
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
void BeforeWait(bool forCaller) {
  FlushPending();
  SafePoint(forCaller);
}

void Feed(std::string_view text, ScreenOutput& out) {
  ScreenPrepare(screen, ConsoleAttr, out);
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
  BeforeWait(true);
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
    SafePoint(true);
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
  BeforeWait(false);
  platform->sleep(static_cast<std::int64_t>(milliseconds) * 1'000'000);
  SafePoint();
}

void detail::ConsoleIdle(unsigned milliseconds) {
  ConsoleIdleNs(static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

void detail::ConsoleIdleNs(std::int64_t ns) {
  BeforeWait(true);
  if (keyHeld) return;
  if (inputEnded || KeysRoom(keys) == 0) {
    platform->sleep(ns);
  } else {
    const std::int64_t escLeft = KeysEmpty(keys) ? -1 : KeysEscDecidedInNs(keys, Now());
    if (escLeft >= 0 && escLeft < ns) ns = escLeft;
    inputQuiet = Fill(ns) == 0 && escLeft < 0;
  }
  SafePoint(true);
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

void ConsoleSetUtf8(bool on) {
  doorChoseUtf8 = on;
  SettleCharset();
}

bool ConsoleUtf8() { return screen.utf8; }

bool ConsoleUtf8Decided() { return sysopUtf8 >= 0; }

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
          KeysAdd(keys, &c, 1, nowNs);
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
    if (length > 0) KeysAdd(keys, held, length, nowNs);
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
  platform->writeOutput(probe.data(), probe.size());
  PositionReader reader;
  const std::int64_t deadline = Now() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
  while (reader.column < 0 && !inputEnded) {
    const std::int64_t left = deadline - Now();
    if (left <= 0) break;
    char buffer[64];
    const std::size_t room = KeysRoom(keys) < sizeof buffer ? KeysRoom(keys) : sizeof buffer;
    if (room == 0) break;  // the caller types faster than the door reads
    const long n = platform->readInput(buffer, room, left);
    if (n < 0) inputEnded = true;
    for (long i = 0; i < n; ++i) {
      if (reader.column < 0)
        reader.Take(buffer[i], Now());
      else
        KeysAdd(keys, buffer + i, 1, Now());  // after the report: keys
    }
    SafePoint(true);  // a hang-up ends the door here too
  }
  reader.GiveBack(Now());
  // What the probe showed is blanked, and the cursor put back where the
  // console has it.
  ScreenOutput out;
  out.sink = platform->writeOutput;
  out.Put("\r   ");
  ScreenGoto(screen, screen.x, screen.y, out);
  out.Flush();
  if (reader.column == 2) return ConsoleCharset::utf8;
  if (reader.column == 3) return ConsoleCharset::cp437;
  return ConsoleCharset::unknown;
}

void detail::ConsoleStartUp() {
  if (started) return;
  started = true;
  sysopChoice = ReadSysopSwitch("DOORKIT_EFFICIENT");
  sysopUtf8 = ReadSysopSwitch("DOORKIT_UTF8");
  SettleCharset();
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

void detail::ConsoleSetAttentionHandler(bool (*handler)(bool waitingForCaller)) { attentionHandler = handler; }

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
  doorChoseUtf8 = false;
  sysopUtf8 = -1;
  SettleCharset();
  FollowScreenSize();
}

}  // namespace doorkit
