// Efficient mode against the default one: the same bytes to the caller, the
// limits at the same second, in far fewer writes and waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/display.h>
#include <doorkit/input.h>
#include <doorkit/keywait.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

constexpr std::int64_t second = 1'000'000'000;

FakeWorld& FreshKit(bool efficient, int hour = 10, int minute = 0, int secondOfMinute = 0,
                    std::int16_t minutes = 60) {
  FakeWorld& world = UseFakePlatform();
  world.SetTimeOfDay(hour, minute, secondOfMinute);
  StartSessionClock(minutes);
  Session.emulation = 1;
  ConsoleSetEfficient(efficient);
  return world;
}

struct Writing {
  const char* name;
  std::function<void()> write;
};

const Writing writings[] = {
    {"PipeWrite with colours, a clear and a line end",
     [] { PipeWrite("|14Hello |03there|17 |CRnext|CL|10x|99|0"); }},
    {"PipeWriteLn", [] { PipeWriteLn("|12* |14You have |155 |14minutes remaining."); }},
    {"SetColor", [] { SetColor(14, 1); }},
    {"StatusWrite", [] {
       RawWrite("abc");
       StatusWrite(10, 24, "status line", 0x1F);
     }},
    {"EraseBack", [] {
       RawWrite("abcdef");
       EraseBack(4);
     }},
    {"MoveCursor and ClearToEol", [] {
       MoveCursor(5, 7);
       ClearToEol();
     }},
};

// What one operation sends, and in how many writes.
struct Sent {
  std::string bytes;
  std::size_t writes;
};

Sent SendIn(bool efficient, const std::function<void()>& operation, const std::function<void()>& before = {}) {
  FakeWorld& world = FreshKit(efficient);
  if (before) before();
  world.ClearOutput();
  operation();
  return {world.output, world.writes.size()};
}

TEST(EfficientMode, EachOperationSendsTheSameBytesInOneWrite) {
  for (const Writing& w : writings) {
    const Sent byDefault = SendIn(false, w.write);
    const Sent efficient = SendIn(true, w.write);
    EXPECT_EQ(efficient.bytes, byDefault.bytes) << w.name;
    EXPECT_GT(byDefault.writes, 1u) << w.name;
    // StatusWrite's and EraseBack's preparation is an operation of its own.
    EXPECT_LE(efficient.writes, 2u) << w.name;
  }
  // The operation, not its preparation, in one write.
  EXPECT_EQ(SendIn(true, [] { PipeWrite("|14Hello |03there|CRnext"); }).writes, 1u);
  EXPECT_EQ(SendIn(true, [] { EraseBack(4); }, [] { RawWrite("abcdef"); }).writes, 1u);
  EXPECT_EQ(SendIn(true, [] { StatusWrite(10, 24, "status", 0x1F); }, [] { RawWrite("abc"); }).writes, 1u);
}

std::string ColourArt(std::size_t size) {
  const std::string line = "\x1b[1;33m\x1b[44m-=#=- a line of text art -=#=-\x1b[0m\r\n";
  std::string art;
  while (art.size() < size) art += line;
  art.resize(size);
  return art;
}

TEST(EfficientMode, AFileGoesOutInWholeBlocksOf16KiB) {
  const std::string art = ColourArt(4 * 16384 + 100);
  auto show = [&](bool efficient) {
    FakeWorld& world = FreshKit(efficient);
    world.memoryFiles["big.ans"] = art;
    world.ClearOutput();
    DisplayFile("big.ans", false);
    return world.writes;
  };
  const std::vector<std::string> byDefault = show(false);
  const std::vector<std::string> efficient = show(true);
  std::string all;
  for (const std::string& w : efficient) all += w;
  std::string allDefault;
  for (const std::string& w : byDefault) allDefault += w;
  EXPECT_EQ(all, allDefault);
  EXPECT_EQ(byDefault.size(), art.size());
  ASSERT_EQ(efficient.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(efficient[i].size(), 16384u) << i;
  EXPECT_EQ(efficient.back().size(), 100u);
}

TEST(EfficientMode, EachPageIsOutBeforeThePagePrompt) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  auto show = [&](bool efficient) {
    FakeWorld& world = FreshKit(efficient);
    world.memoryFiles["sixty.asc"] = text;
    static std::vector<std::string>* seen;
    std::vector<std::string> atPrompts;
    seen = &atPrompts;
    Session.onPagePrompt = [] {
      seen->push_back(Fake().output);
      return std::uint8_t{1};
    };
    world.ClearOutput();
    DisplayFile("sixty.asc", true);
    atPrompts.push_back(world.output);
    return atPrompts;
  };
  const std::vector<std::string> efficient = show(true);
  EXPECT_EQ(efficient, show(false));
  ASSERT_EQ(efficient.size(), 3u);
  EXPECT_TRUE(efficient[0].ends_with("line 23\r\n"));
}

TEST(EfficientMode, NothingGatheredWaitsWithTheDoor) {
  FakeWorld& world = FreshKit(true);
  world.ClearOutput();
  {
    const ConsoleOutputBlock block;
    RawWrite("before ");
    PipeWrite("|14the wait");
    EXPECT_EQ(world.output, "");
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(world.output, "before \x1b[1;33m\x1b[40mthe wait");
    RawWrite(" after");
  }
  EXPECT_EQ(world.output, "before \x1b[1;33m\x1b[40mthe wait after");
  EXPECT_EQ(world.writes.size(), 2u);
  // Turning the mode off passes on what it had gathered.
  {
    const ConsoleOutputBlock block;
    RawWrite("!");
    ConsoleSetEfficient(false);
    EXPECT_EQ(world.output.back(), '!');
  }
}

// The limit hooks, by the local time and the session's second at which
// each was called.
struct Call {
  std::string hook;
  std::int32_t secondOfDay;
  std::int64_t sessionSecond;
  bool operator==(const Call&) const = default;
};
std::vector<Call>* calls;

void Record(const char* hook) {
  calls->push_back({hook, Fake().SecondOfDay(), Fake().monotonicNs / second});
}

struct Limits {
  const char* name;
  int hour, minute, second;
  std::int16_t minutes;
  double runFor;  // seconds of waiting for keys
};

// Waits for keys for `runFor` seconds in that mode; returns the hook calls,
// and the waits made per second.
std::vector<Call> WaitOut(const Limits& limits, bool efficient, double& waitsPerSecond) {
  FakeWorld& world = FreshKit(efficient, limits.hour, limits.minute, limits.second, limits.minutes);
  std::vector<Call> made;
  calls = &made;
  Session.onInactivity = [] { Record("inactivity"); };
  Session.onFiveMinuteWarning = [] { Record("warning"); };
  Session.onTimeExpired = [] {
    Record("expired");
    Fake().Type("q");  // a door's own hook that goes on: the wait ends
  };
  const std::int64_t end = static_cast<std::int64_t>(limits.runFor * 1e9);
  world.TypeAt(limits.runFor, "e");
  while (world.monotonicNs < end && made.size() < 20) GetKey();
  waitsPerSecond = static_cast<double>(world.idleWaits) * second / static_cast<double>(world.monotonicNs);
  return made;
}

TEST(EfficientMode, TheLimitsComeAtTheSameSecondAsInTheDefaultMode) {
  const Limits cases[] = {
      {"inactivity, twice", 10, 0, 0, 60, 400},
      {"inactivity across midnight", 23, 58, 30, 60, 400},
      {"the warning, then the end of time", 10, 0, 40, 6, 400},
      {"the warning and the end of time across midnight", 23, 57, 20, 10, 600},
  };
  for (const Limits& c : cases) {
    double defaultWaits = 0, efficientWaits = 0;
    const std::vector<Call> byDefault = WaitOut(c, false, defaultWaits);
    const std::vector<Call> efficient = WaitOut(c, true, efficientWaits);
    EXPECT_FALSE(byDefault.empty()) << c.name;
    EXPECT_EQ(efficient, byDefault) << c.name;
    EXPECT_GT(defaultWaits, 900) << c.name;
    EXPECT_LE(efficientWaits, 2) << c.name;
  }
}

// The door's work between keys: a period of whole seconds keeps to the
// efficient wait's own tick (just past each whole second), so that the
// work and the limits' test share one wake-up; any other period, and every
// period in the default mode, counts from the end of the last call.
TEST(EfficientMode, WorkEveryWholeSecondSharesTheWaitsOwnWakeUp) {
  struct Case {
    bool efficient;
    std::uint32_t everyMs;
    std::vector<double> calls;  // seconds on the clock
    long waits;                 // from the start to the key
  };
  const double tick = 0.0005;
  const Case cases[] = {
      {true, 1000, {1 + tick, 2 + tick, 3 + tick, 4 + tick, 5 + tick, 6 + tick, 7 + tick, 8 + tick, 9 + tick,
                    10 + tick}, 11},
      {true, 3000, {3 + tick, 6 + tick, 9 + tick}, 11},
      {true, 1500, {1.75, 3.25, 4.75, 6.25, 7.75, 9.25}, 17},
      {false, 1000, {1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25, 8.25, 9.25, 10.25}, -1},
  };
  for (const Case& c : cases) {
    FakeWorld& world = FreshKit(c.efficient);
    world.Spend(0.25);  // the wait begins a quarter past a whole second
    world.TypeAt(10.6, "k");
    std::vector<double> calls;
    const long before = world.idleWaits;
    const KeyResult got =
        WaitKey({.between = [&] { calls.push_back(static_cast<double>(Fake().monotonicNs) / second); },
                 .betweenEveryMs = c.everyMs});
    EXPECT_EQ(got.key, Key::Char('k'));
    ASSERT_EQ(calls.size(), c.calls.size()) << c.everyMs;
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_NEAR(calls[i], c.calls[i], 1e-6) << c.everyMs << " " << i;
    if (c.waits >= 0) {
      EXPECT_EQ(world.idleWaits - before, c.waits) << c.everyMs;
    }
  }
}

TEST(EfficientMode, ALoneEscStillTakesItsTenMilliseconds) {
  FakeWorld& world = FreshKit(true);
  world.Type("\x1b");
  EXPECT_EQ(GetKey(), 27);
  EXPECT_GE(world.monotonicNs, 10'000'000);
  EXPECT_LT(world.monotonicNs, 11'000'000);
  // A key typed during a wait ends it when it comes.
  world.TypeAt(2.3, "k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(world.monotonicNs, 2'300'000'000);
}

}  // namespace
