#include "doorkit/input.h"

#include "doorkit/console.h"
#include "doorkit/output.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"
#include "session/internal.h"
#include "platform/ending.h"

namespace doorkit {

using namespace detail;

namespace {

constexpr ByteSet StandardExtendedKeys() {
  ByteSet keys;
  for (std::uint8_t code : {71, 72, 73, 75, 77, 79, 80, 81, 83}) keys.Add(code);
  return keys;
}

constexpr std::int32_t inactivityLimit = 180;
constexpr std::int32_t secondsPerDay = 86400;

std::int32_t SecondOf(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// Efficient mode's pause: until just after the next whole second of the
// local time, when a limit can next change (the console's wait also ends
// for a key, a hang-up, a setting of the clock, or a lone ESC's end).
constexpr std::int64_t pastTheSecondNs = 500'000;
constexpr std::int64_t secondNs = 1'000'000'000;
// How far before a tick a deadline still waits for it; a deadline set on
// a tick is put this much before it, so that it is never a hair after.
constexpr std::int64_t tickSlackNs = 200'000;
constexpr std::int64_t onTickNs = tickSlackNs / 4;

// From `now` to the wait's next tick.
std::int64_t ToNextTick(const TimeOfDay& now) { return secondNs - now.nanosecond + pastTheSecondNs; }

bool Occurs(std::string_view set, std::uint8_t c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

constinit ByteSet allowedExtendedKeys = StandardExtendedKeys();
constinit std::int32_t lastActivity = 0;
constinit detail::IoState detail::io;

void detail::InputReset() {
  allowedExtendedKeys = StandardExtendedKeys();
  lastActivity = 0;
  io = IoState{};
}

void detail::SetKeyWaitHook(void (*hook)()) { detail::io.keyWaitHook = hook; }

const detail::PlainLine* detail::SetPlainLine(const PlainLine* line) {
  const PlainLine* before = detail::io.plainLine;
  detail::io.plainLine = line;
  return before;
}

Key detail::WaitForKey(std::int64_t deadlineNs) {
  for (;;) {
    // What the hook does may wait for a key itself: it runs once at a time.
    if (detail::io.keyWaitHook != nullptr && !detail::io.inKeyWaitHook) [[unlikely]] {
      detail::io.inKeyWaitHook = true;
      const std::uint64_t writes = ConsoleWrites();
      detail::io.keyWaitHook();
      if (ConsoleWrites() != writes && detail::io.plainLine != nullptr) detail::io.plainLine->resume(detail::io.plainLine->context);
      detail::io.inKeyWaitHook = false;
    }
    if (ConsoleKeyReady()) {
      detail::io.waitTimedOut = false;
      return ConsoleTakeKey();
    }
    // The clock is read once a pass, and every test of the pass uses it.
    const TimeOfDay now = ConsoleTimeOfDay();
    std::int32_t idle = SecondOf(now) - lastActivity;
    if (idle < 0) idle += secondsPerDay;  // the wait has crossed midnight
    if (idle >= inactivityLimit) {
      Session.onInactivity();
      lastActivity = SecondOfDay();
      continue;
    }
    const std::int16_t left = MinutesLeftAt(static_cast<std::int16_t>(now.hour * 60 + now.minute));
    if (left == 5 && !Session.fiveMinuteWarned) {
      Session.onFiveMinuteWarning();
      Session.fiveMinuteWarned = true;
      continue;
    }
    if (left <= 0) {
      Session.onTimeExpired();
      continue;
    }
    std::int64_t remaining = -1;
    if (deadlineNs >= 0) {
      remaining = deadlineNs - ConsoleMonotonicNs();
      if (remaining <= 0) {
        detail::io.waitTimedOut = true;
        return Key();
      }
    }
    if (ConsoleEfficient()) {
      // Until the next second, or the deadline if it comes first; a
      // deadline a hair before the tick (one set on it, read off the clock
      // a moment apart) waits for the tick, so that the two are one wake-up.
      std::int64_t pause = ToNextTick(now);
      if (remaining >= 0 && remaining < pause - tickSlackNs) pause = remaining;
      ConsoleIdleNs(pause);
    } else {
      IdleSlice();
    }
  }
}

std::int64_t detail::SecondTickNear(std::int64_t dueNs) {
  const std::int64_t tick = ConsoleMonotonicNs() + ToNextTick(ConsoleTimeOfDay());
  std::int64_t near = tick;
  if (dueNs > tick) near += (dueNs - tick + secondNs / 2) / secondNs * secondNs;
  return near - onTickNs;
}

std::uint8_t detail::CasedKey(std::uint8_t caseMode, std::uint8_t key, char before) {
  switch (caseMode) {
    case 1:
      return UpperChar(key);
    case 2:
      return LowerChar(key);
    case 3:
      return before == ' ' ? UpperChar(key) : LowerChar(key);
    default:
      return key;
  }
}

std::uint8_t GetKey() {
  lastActivity = SecondOfDay();
  Session.lastKeyExtended = false;
  // The key as one byte: a special key as its scan code, where the door
  // takes it, with lastKeyExtended set; other special keys are dropped
  // (no activity, no limit test, no pause).
  for (;;) {
    const Key key = WaitForKey(-1);
    if (key.IsChar()) return key.Byte();
    if (Session.extendedKeys && allowedExtendedKeys.Contains(key.Byte())) {
      Session.lastKeyExtended = true;
      return key.Byte();
    }
  }
}

bool KeyWaiting() { return ConsoleKeyPressed(); }

void IdleSlice() { ConsoleIdle(1); }

std::uint8_t GetChoice(std::string_view given, bool echo) {
  const Text allowed = given;
  std::uint8_t k;
  do {
    k = UpperChar(GetKey());
  } while (!Occurs(allowed, k));
  if (echo) {
    char c = static_cast<char>(k);
    RawWriteLn(std::string_view(&c, 1));
  }
  return k;
}

Text GetLine(std::uint8_t caseMode, std::uint8_t maxLength,
             std::string_view givenAllowed, std::string_view initial) {
  const Text allowed = givenAllowed;
  Text line = initial;
  line.Truncate(maxLength);
  if (!line.empty()) RawWrite(line);
  for (;;) {
    const std::uint8_t k = GetKey();
    if (k == 8) {
      if (!line.empty()) {
        line.RemoveLast();
        EraseBack(1);
      }
      continue;
    }
    if (k == 13) {
      RawWriteLn("");
      return line;
    }
    if (line.size() >= maxLength || !Occurs(allowed, k)) continue;
    const std::uint8_t c = CasedKey(caseMode, k, line.empty() ? ' ' : line.back());
    line += static_cast<char>(c);
    RawWrite(std::string_view(&line.data()[line.size() - 1], 1));
  }
}

void DefaultInactivity() {
  detail::NoteEnding("the inactivity limit (180 seconds without a key)");
  PipeWriteLn("|CR|12* |14Inactivity timeout.");
  EndSession();
}

void DefaultFiveMinuteWarning() {
  PipeWriteLn("|CR|12* |14You have |155 |14minutes remaining.");
}

void DefaultTimeExpired() {
  detail::NoteEnding("the caller's time ran out");
  PipeWriteLn("|CR|12* |14You have |150 |14minutes remaining.");
  EndSession();
}

}  // namespace doorkit
