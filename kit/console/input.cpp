// The console's input and time: keys from the link through the decoder,
// the idle step of a key wait, delays, the time of day, the end of input.
#include "doorkit/console.h"

#include <cstdlib>

#include "console/internal.h"
#include "console/state.h"
#include "console/hangup.h"
#include "links/in_use.h"
#include "platform/in_use.h"
#include "platform/ending.h"
#include "platform/wake.h"
#include "platform/state.h"

namespace doorkit {

using namespace detail;

namespace {

std::int64_t Now() { return Clock().monotonicNs(); }

// Reads what the link has within `timeoutNs` into the decoder. Returns the
// number of bytes read, 0 when none came.
long Fill(std::int64_t timeoutNs) {
  if (console.inputEnded) return 0;
  std::size_t room = KeysRoom(console.keys);
  if (room == 0) return 0;
  char buffer[KeyDecoder::capacity];
  long n = Link().readInput(buffer, room, timeoutNs);
  if (n > 0) {
    KeysAdd(console.keys, buffer, static_cast<std::size_t>(n), Now());
    return n;
  }
  if (n < 0) console.inputEnded = true;
  return 0;
}

bool Decide(Key& key) {
  if (KeysEmpty(console.keys)) return false;  // the usual case while a door waits
  // The clock is read only when a lone ESC waits for its 10 ms.
  std::int64_t now = KeysEscWaiting(console.keys) ? Now() : 0;
  return KeysNext(console.keys, now, console.inputEnded, key);
}

[[noreturn]] void EndOfInput() {
  NoteEnding("the end of the caller's input (the link closed)");
  if (console.onInputEnd != nullptr) console.onInputEnd();
  EndProcess(0, "the end of the caller's input (the link closed)");
}

}  // namespace

void detail::BeforeWait(bool forCaller) {
  FlushPending();
  SafePoint(forCaller);
}

bool detail::ConsoleKeyReady() {
  BeforeWait(true);
  if (console.heldKey) return true;
  if (!console.inputQuiet) Fill(0);
  console.inputQuiet = false;
  if (Decide(console.heldKey)) return true;
  if (console.inputEnded) EndOfInput();
  return false;
}

Key detail::ConsoleTakeKey() {
  console.inputQuiet = false;
  FlushPending();
  for (;;) {
    SafePoint(true);
    if (console.heldKey) {
      const Key key = console.heldKey;
      console.heldKey = Key();
      return key;
    }
    Key key;
    if (Decide(key)) return key;
    if (console.inputEnded) EndOfInput();
    // Without limit, or until a pending ESC is decided.
    Fill(KeysEscDecidedInNs(console.keys, Now()));
  }
}

// The console's keys as earlier doors read them: a special key as 0, then
// its scan code.
bool ConsoleKeyPressed() { return console.scanCodeDue != 0 || ConsoleKeyReady(); }

std::uint8_t ConsoleReadKey() {
  if (const std::uint8_t due = console.scanCodeDue; due != 0) {
    console.scanCodeDue = 0;
    return due;
  }
  // Keys alone: a click is for the readers of keys as values.
  Key key = ConsoleTakeKey();
  while (key.IsClick()) key = ConsoleTakeKey();
  if (key.IsChar()) return key.Byte();
  console.scanCodeDue = key.Byte();
  return 0;
}

void ConsoleDelay(unsigned milliseconds) {
  BeforeWait(false);
  Clock().sleep(static_cast<std::int64_t>(milliseconds) * 1'000'000);
  SafePoint();
}

void detail::ConsoleIdle(unsigned milliseconds) {
  ConsoleIdleNs(static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

void detail::ConsoleIdleNs(std::int64_t ns) {
  BeforeWait(true);
  if (console.heldKey) return;
  if (console.inputEnded || KeysRoom(console.keys) == 0) {
    Clock().sleep(ns);
  } else {
    const std::int64_t escLeft = KeysEmpty(console.keys) ? -1 : KeysEscDecidedInNs(console.keys, Now());
    if (escLeft >= 0 && escLeft < ns) ns = escLeft;
    console.inputQuiet = Fill(ns) == 0 && escLeft < 0;
  }
  SafePoint(true);
}

TimeOfDay ConsoleTimeOfDay() { return Clock().timeOfDay(); }

LocalDate ConsoleDate() {
  const auto date = Clock().localDate;
  return date != nullptr ? date() : SystemClock().localDate();
}

std::int64_t ConsoleUtcSeconds() {
  const auto utc = Clock().utcSeconds;
  return utc != nullptr ? utc() : SystemClock().utcSeconds();
}

std::int64_t detail::ConsoleMonotonicNs() { return Now(); }

void detail::ConsoleWatchDescriptor(int fd) { platform.wake.watch = fd; }

void detail::ConsoleSetInputEndHandler(void (*handler)()) { console.onInputEnd = handler; }

void detail::ConsoleSetSysopLog(void (*log)(std::string_view text)) { console.toSysopLog = log; }

}  // namespace doorkit
