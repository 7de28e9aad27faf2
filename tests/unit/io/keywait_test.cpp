// Key waits with a time of their own: the time, the limits inside it, the
// inactivity time across waits, the door's calls, efficient mode's
// wake-ups.
#include <gtest/gtest.h>

#include <vector>

#include <doorkit/console.h>
#include <doorkit/input.h>
#include <doorkit/keywait.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

constexpr double second = 1e9;

double Now() { return static_cast<double>(Fake().monotonicNs) / second; }

// Most tests below run in both console modes, since a wait has to give the same results in either;
// `efficient` in a failure message tells which one broke.
void AtTen(bool efficient, std::int16_t minutes = 60) {
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(minutes);
  ConsoleSetEfficient(efficient);
}

// A wait of that long.
KeyResult Within(std::uint32_t milliseconds) { return WaitKey({.withinMs = milliseconds}); }

TEST(WaitKey, GivesTheKeyOrTimesOutWhenTheTimeHasPassed) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    EXPECT_EQ(Within(500).ending, Ending::timedOut) << efficient;
    EXPECT_NEAR(Now(), 0.5, 0.002) << efficient;
    // The time is counted from the start of the fake clock, not of the wait: this wait runs from
    // 0.5 to at most 1.0, and the key cuts it short at 0.7.
    Fake().TypeAt(0.7, "k");
    const KeyResult k = Within(500);
    EXPECT_EQ(k.ending, Ending::accepted) << efficient;
    EXPECT_EQ(k.key, Key::Char('k')) << efficient;
    EXPECT_EQ(k.value, Key::Char('k')) << efficient;
    EXPECT_NEAR(Now(), 0.7, 0.002) << efficient;
    Fake().Type("\x1b[A");
    EXPECT_EQ(Within(0).key, keyUp) << efficient;  // waiting already: at once
    // A wait of 0 only looks: it takes a key that is already there and otherwise times out at
    // once.
    EXPECT_EQ(Within(0).ending, Ending::timedOut) << efficient;
  }
}

TEST(WaitKey, InactivityCountsFromTheLastKeyAcrossWaits) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    static std::vector<double> calls;
    calls.clear();
    Session.onInactivity = [] { calls.push_back(Now()); };
    Fake().TypeAt(30, "k");
    int keys = 0;
    // The limit of 400 seconds ends the loop should the hook never run.
    while (calls.empty() && Now() < 400)
      if (Within(1000).key) ++keys;
    EXPECT_EQ(keys, 1) << efficient;
    ASSERT_EQ(calls.size(), 1u) << efficient;
    // 180 seconds after the key at 30, though each wait was one second.
    EXPECT_GE(calls[0], 210.0) << efficient;
    EXPECT_LT(calls[0], 210.01) << efficient;
  }
}

TEST(WaitKey, TheWarningAndTheEndOfTimeComeInsideIt) {
  AtTen(true, 6);
  static int warned = 0, expired = 0;
  warned = expired = 0;
  Session.onFiveMinuteWarning = [] { ++warned; };
  // The last key comes at 61, so inactivity falls due at 241, before the time runs out at 360. The
  // empty hook lets the session live on.
  Session.onInactivity = [] {};
  Session.onTimeExpired = [] {
    ++expired;
    Fake().Type("x");  // the door's own hook, which returns
  };
  Fake().TypeAt(61, "a");
  while (!Within(250).key) {
  }
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(expired, 0);
  Key key;
  while (!(key = Within(250).key)) {
  }
  EXPECT_EQ(key, Key::Char('x'));
  EXPECT_EQ(expired, 1);
  // The tolerance leaves room for efficient mode, which wakes about once a second.
  EXPECT_NEAR(Now(), 360, 1.01);
}

TEST(WaitKey, EfficientModeWakesOnceASecondAndOncePerDeadline) {
  AtTen(true);
  Session.onInactivity = [] {};
  const long before = Fake().idleWaits + Fake().sleeps;
  int deadlines = 0;
  while (Now() < 10) {
    EXPECT_EQ(Within(250).ending, Ending::timedOut);
    ++deadlines;
  }
  const long wakeUps = Fake().idleWaits + Fake().sleeps - before;
  EXPECT_EQ(deadlines, 40);
  // Forty waits of 250 ms fill the 10 seconds. One wake-up for each, and two for each second,
  // allow 60 in all.
  EXPECT_LE(wakeUps, 2 * 10 + deadlines);
}

TEST(WaitKey, AHangUpEndsTheSessionInsideIt) {
  ChildResult child = RunInChild([] {
    AtTen(true);
    Fake().HangUpAt(0.3);
    Within(1000);
    // A status of 3 would show that the wait returned to its caller after the hang-up.
    std::exit(3);  // not reached
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
}

TEST(WaitKey, CallsTheDoorBackAtItsPaceUntilAKey) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    static std::vector<double> ticks;
    ticks.clear();
    Fake().TypeAt(2.1, "q");
    EXPECT_EQ(WaitKey({.between = [] { ticks.push_back(Now()); }, .betweenEveryMs = 500}).key, Key::Char('q'))
        << efficient;
    // Calls come at 0.5, 1.0, 1.5 and 2.0; the key at 2.1 ends the wait before a fifth at 2.5.
    ASSERT_EQ(ticks.size(), 4u) << efficient;
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], 0.5 * static_cast<double>(i + 1), 0.003);
  }
}

}  // namespace
