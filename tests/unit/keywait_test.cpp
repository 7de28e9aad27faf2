// Key waits with a deadline: the deadline, the limits inside it, the
// inactivity time across waits, and efficient mode's wake-ups.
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

// Seconds on the fake platform's monotonic clock. The tests compare it with absolute times, which
// works because AtTen starts it from zero again.
double Now() { return static_cast<double>(Fake().monotonicNs) / second; }

// The fake platform goes in first, since the time of day and the session clock are then set on it.
// Calling this at the top of each loop pass gives both modes the same timeline.
void AtTen(bool efficient, std::int16_t minutes = 60) {
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(minutes);
  ConsoleSetEfficient(efficient);
}

TEST(GetKeyWithin, GivesTheKeyOrNoKeyWhenTheTimeHasPassed) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    EXPECT_EQ(GetKeyWithin(500), noKey) << efficient;
    EXPECT_NEAR(Now(), 0.5, 0.002) << efficient;
    // The first wait ended at 0.5, so this one could run until 1.0; the key cuts it short at 0.7.
    Fake().TypeAt(0.7, "k");
    EXPECT_EQ(GetKeyWithin(500), 'k') << efficient;
    EXPECT_NEAR(Now(), 0.7, 0.002) << efficient;
    Fake().Type("\x1b[A");
    // 72 is also the code of 'H', so lastKeyExtended is what tells the arrow from the letter.
    EXPECT_EQ(GetKeyWithin(0), 72) << efficient;  // waiting already: at once
    EXPECT_TRUE(Session.lastKeyExtended);
    EXPECT_EQ(GetKeyWithin(0), noKey) << efficient;
    EXPECT_FALSE(Session.lastKeyExtended);
  }
}

TEST(GetKeyWithin, InactivityCountsFromTheLastKeyAcrossWaits) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    // Static so that the hook can reach it without a capture, and therefore cleared on each pass.
    static std::vector<double> calls;
    calls.clear();
    Session.onInactivity = [] { calls.push_back(Now()); };
    Fake().TypeAt(30, "k");
    int keys = 0;
    // The limit of 400 ends the loop if the hook never fires.
    while (calls.empty() && Now() < 400)
      if (GetKeyWithin(1000) != noKey) ++keys;
    EXPECT_EQ(keys, 1) << efficient;
    ASSERT_EQ(calls.size(), 1u) << efficient;
    // 180 seconds after the key at 30, though each wait was one second.
    EXPECT_GE(calls[0], 210.0) << efficient;
    EXPECT_LT(calls[0], 210.01) << efficient;
  }
}

TEST(GetKeyWithin, TheWarningAndTheEndOfTimeComeInsideIt) {
  // With six minutes, the warning falls due at 60 seconds and the end at 360. The key at 61 stops
  // the first loop between the two.
  AtTen(true, 6);
  static int warned = 0, expired = 0;
  warned = expired = 0;
  Session.onFiveMinuteWarning = [] { ++warned; };
  // Inactivity falls due at 241, 180 seconds after the key at 61 and before the time runs out.
  Session.onInactivity = [] {};
  Session.onTimeExpired = [] {
    ++expired;
    Fake().Type("x");  // the door's own hook, which returns
  };
  Fake().TypeAt(61, "a");
  while (GetKeyWithin(250) == noKey) {
  }
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(expired, 0);
  int key = noKey;
  while ((key = GetKeyWithin(250)) == noKey) {
  }
  EXPECT_EQ(key, 'x');
  EXPECT_EQ(expired, 1);
  EXPECT_NEAR(Now(), 360, 1.01);
}

TEST(GetKeyWithin, EfficientModeWakesOnceASecondAndOncePerDeadline) {
  AtTen(true);
  Session.onInactivity = [] {};
  const long before = Fake().idleWaits + Fake().sleeps;
  int deadlines = 0;
  while (Now() < 10) {
    EXPECT_EQ(GetKeyWithin(250), noKey);
    ++deadlines;
  }
  const long wakeUps = Fake().idleWaits + Fake().sleeps - before;
  EXPECT_EQ(deadlines, 40);
  // Ten seconds in waits of 250 ms make 40 deadlines, so at most 60 wake-ups.
  EXPECT_LE(wakeUps, 2 * 10 + deadlines);
}

TEST(GetKeyWithin, AHangUpEndsTheSessionInsideIt) {
  // The hang-up ends the process, hence the child: status 0 means it ended inside the wait, 3 that
  // the wait returned.
  ChildResult child = RunInChild([] {
    AtTen(true);
    Fake().HangUpAt(0.3);
    GetKeyWithin(1000);
    std::exit(3);  // not reached
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
}

TEST(GetKeyTicking, CallsTheDoorBackAtItsPaceUntilAKey) {
  for (bool efficient : {false, true}) {
    AtTen(efficient);
    static std::vector<double> ticks;
    ticks.clear();
    // Between the ticks at 2.0 and 2.5, so exactly four come first.
    Fake().TypeAt(2.1, "q");
    EXPECT_EQ(GetKeyTicking(500, [] { ticks.push_back(Now()); }), 'q') << efficient;
    ASSERT_EQ(ticks.size(), 4u) << efficient;
    // Measured from the start, not from the previous tick, so accumulating drift would show.
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], 0.5 * static_cast<double>(i + 1), 0.003);
  }
}

}  // namespace
