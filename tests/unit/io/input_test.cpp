// GetKey and its limits, GetChoice, and GetLine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/testing.h>
#include <doorkit/input.h>
#include <doorkit/output.h>
#include <doorkit/session.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Nanoseconds in a second, as an integer, so that `125 * second` can be assigned to monotonicNs
// exactly. Now() casts to double first, so its division keeps the fractions.
constexpr std::int64_t second = 1'000'000'000;

// What the limit hooks saw: the clock (seconds since the test began) at
// each call.
struct HookLog {
  std::vector<double> inactivity, warning, expired;
};
// The hook lambdas capture nothing and cannot see the fixture, so they reach the running test's
// log through this pointer. SetUp has to set it before a hook can run.
HookLog* hookLog;

double Now() { return static_cast<double>(Fake().monotonicNs) / second; }

// A fresh kit at 10:00, with the session clock started for `minutes`.
FakeWorld& SessionAtTen(std::int16_t minutes = 60) {
  FakeWorld& world = UseFakePlatform();
  // The time of day is set before the session clock starts, so the session runs from 10:00: with 6
  // minutes, five are left at 10:01 and none at 10:06.
  world.SetTimeOfDay(10, 0, 0);
  StartSessionClock(minutes);
  return world;
}

class KeyWait : public testing::Test {
 protected:
  void SetUp() override {
    SessionAtTen();
    hookLog = &log;
    Session.onInactivity = [] { hookLog->inactivity.push_back(Now()); };
    Session.onFiveMinuteWarning = [] { hookLog->warning.push_back(Now()); };
    Session.onTimeExpired = [] { hookLog->expired.push_back(Now()); };
  }
  HookLog log;
};

TEST_F(KeyWait, AWaitingKeyComesAtOnce) {
  Fake().Type("a");
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_FALSE(Session.lastKeyExtended);
  // The fake clock has not moved, which shows that the key was found before any pause.
  EXPECT_EQ(Fake().monotonicNs, 0);
}

TEST_F(KeyWait, AllowedExtendedKeysComeAsScanCodes) {
  Fake().Type("\x1b[A");
  // 72 is also the letter 'H', so the value alone does not tell the arrow from a typed letter;
  // lastKeyExtended does, and the next plain key clears it.
  EXPECT_EQ(GetKey(), 72);
  EXPECT_TRUE(Session.lastKeyExtended);
  Fake().Type("x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_FALSE(Session.lastKeyExtended);
}

TEST_F(KeyWait, OtherExtendedKeysAreDropped) {
  // Insert and F1 are not allowed; with extendedKeys off, nothing is.
  Fake().Type("\x1b[2~\x1bOP");
  // The later plain key ends the wait. If either dropped key were returned, GetKey would give its
  // scan code here and never get as far as 'z'.
  Fake().TypeAt(1.0, "z");
  EXPECT_EQ(GetKey(), 'z');
  Session.extendedKeys = false;
  Fake().Type("\x1b[A");
  Fake().TypeAt(2.0, "y");
  EXPECT_EQ(GetKey(), 'y');
  // 82 is the scan code of Insert: the same sequence that was dropped above is returned once it is
  // in the set and extendedKeys is on again.
  allowedExtendedKeys.Add(82);
  Session.extendedKeys = true;
  Fake().Type("\x1b[2~");
  EXPECT_EQ(GetKey(), 82);
}

TEST_F(KeyWait, InactivityComesAtTheFirstPassOnce180SecondsHavePassedWithoutAKey) {
  struct Case {
    const char* name;
    void (*setUp)();
    std::size_t calls;  // of the door's own hook, which returns
  };
  const Case cases[] = {
      {"a plain wait", [] {}, 1},
      {"across midnight", [] {
         Fake().SetTimeOfDay(23, 58, 0);
         StartSessionClock(60);
       }, 1},
      {"extended keys that are dropped are no activity", [] {
         Fake().TypeAt(100, "\x1b[2~");
         Fake().TypeAt(170, "\x1bOP");
       }, 1},
      {"a door's own hook that returns is called again 180 seconds later", [] {}, 2},
  };
  // Static, so that the onWait lambda can read it without a capture; it is set again for each
  // case.
  static std::size_t calls;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called by hand because the framework runs SetUp once per test, while each case needs a fresh
    // fake whose clock starts at zero. The log is emptied for the same reason.
    SetUp();
    log = HookLog{};
    c.setUp();
    // Read after the case's own setup, which may move the time of day.
    const std::int32_t start = Fake().SecondOfDay();
    calls = c.calls;
    // Types the key that ends GetKey once the expected number of calls is in; until then the wait
    // goes on through the hook's return.
    Fake().onWait = [] {
      if (hookLog->inactivity.size() == calls) Fake().Type("k");
    };
    EXPECT_EQ(GetKey(), 'k');
    ASSERT_EQ(log.inactivity.size(), c.calls);
    for (std::size_t i = 0; i < c.calls; ++i) {
      // Not at 179 seconds; at the first pass once 180 have passed.
      const double since = log.inactivity[i] - (i == 0 ? 0.0 : log.inactivity[i - 1]);
      EXPECT_GE(since, 180.0 - (i == 0 ? 0.0 : 0.002));
      EXPECT_LT(since, 180.002);
    }
    // The remainder carries the sum over midnight: 23:58:00 is second 86280, and 180 more make
    // 86460, which is second 60 of the next day.
    EXPECT_EQ(Fake().SecondOfDay(), (start + 180 * static_cast<std::int32_t>(c.calls)) % 86400);
  }
}

TEST_F(KeyWait, AReturnedKeyStartsTheNextWaitAfresh) {
  Fake().TypeAt(170, "a");
  EXPECT_EQ(GetKey(), 'a');
  Fake().onWait = [] {
    if (!hookLog->inactivity.empty()) Fake().Type("k");
  };
  GetKey();
  ASSERT_EQ(log.inactivity.size(), 1u);
  // 170 + 180 = 350. Had the first wait's idle time been carried over, the hook would have run at
  // 180.
  EXPECT_NEAR(log.inactivity[0], 350.0, 0.002);
}

TEST_F(KeyWait, FiveMinutesLeftWarnOnceAtExactlyFive) {
  StartSessionClock(6);
  // Ends the wait from inside the hook, so that exactly one call is logged. The inactivity hook
  // also runs during these six minutes, but it only logs.
  Session.onTimeExpired = [] {
    hookLog->expired.push_back(Now());
    Fake().Type("k");
  };
  GetKey();
  ASSERT_EQ(log.warning.size(), 1u);
  EXPECT_NEAR(log.warning[0], 60.0, 0.002);  // 10:01, five minutes left
  EXPECT_TRUE(Session.fiveMinuteWarned);
  ASSERT_EQ(log.expired.size(), 1u);
  EXPECT_NEAR(log.expired[0], 360.0, 0.002);

  // Never twice in a process.
  StartSessionClock(5);
  GetKey();
  EXPECT_EQ(log.warning.size(), 1u);
}

TEST_F(KeyWait, NoWarningWhenTheDoorDoesNotWaitWhileFiveAreLeft) {
  StartSessionClock(6);
  Fake().Type("a");
  GetKey();
  // Five minutes are left from second 60 to second 120. The jump from 0 to 125 passes over that
  // span with no GetKey running, and the warning is not made up for later.
  Fake().monotonicNs = 125 * second;  // the door works; 4 minutes are left
  Fake().Type("b");
  GetKey();
  Session.onTimeExpired = [] { Fake().Type("k"); };
  GetKey();
  EXPECT_TRUE(log.warning.empty());
}

TEST_F(KeyWait, ADoorsOwnTimeExpiredHookIsCalledOnEveryPassWithoutPause) {
  StartSessionClock(0);
  Session.onTimeExpired = [] {
    hookLog->expired.push_back(Now());
    // GetKey keeps coming back to a hook that returns, so the hook has to supply the key itself.
    // Fifty calls with the clock still at 0 show that these passes skip the idle pause.
    if (hookLog->expired.size() == 50) Fake().Type("k");
  };
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(log.expired.size(), 50u);
  EXPECT_EQ(Fake().monotonicNs, 0);
  EXPECT_EQ(Fake().idleWaits, 0);
}

TEST_F(KeyWait, AKeyWaitingIsTakenEvenWhenTimeHasRunOut) {
  // The end lies three minutes in the past, yet the expired hook stays silent: a waiting key is
  // taken before the limits are looked at.
  StartSessionClock(-3);
  Fake().Type("q");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_TRUE(log.expired.empty());
}

TEST_F(KeyWait, BeforeTheClockStartsTheTimeCountsAsRunOut) {
  // The fixture has already started the clock, so both minutes are put back to zero by hand. At
  // 10:00 an end at minute 0 is long past, and the hook runs on the first pass.
  sessionStartMinute = sessionEndMinute = 0;
  Session.onTimeExpired = [] {
    hookLog->expired.push_back(Now());
    Fake().Type("k");
  };
  GetKey();
  ASSERT_EQ(log.expired.size(), 1u);
  EXPECT_EQ(log.expired[0], 0.0);
}

TEST_F(KeyWait, AnIdlePassPausesOneMillisecond) {
  Fake().TypeAt(0.5, "k");
  GetKey();
  // 500 passes of one millisecond make up the half second until the key. They are counted as idle
  // waits, not as sleeps.
  EXPECT_EQ(Fake().idleWaits, 500);
  EXPECT_EQ(Fake().sleeps, 0);
}

TEST_F(KeyWait, KeyWaitingNeverWaits) {
  EXPECT_FALSE(KeyWaiting());
  Fake().Type("a");
  EXPECT_TRUE(KeyWaiting());
  // Asked twice because looking must not take the key; GetKey still gets it afterwards.
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(Fake().monotonicNs, 0);
}

// ---- The default handlers ----

TEST(DefaultHandlers, InactivityAndTimeExpiredShowTheirMessageAndEndTheSession) {
  struct Case {
    const char* name;
    std::int16_t minutes;
    std::uint8_t emulation;
    const char* output;
  };
  const Case cases[] = {
      {"inactivity", 60, 1, "\r\n\x1b[1;31m\x1b[40m* \x1b[1;33m\x1b[40mInactivity timeout.\r\n\x1b[0m\r\n"},
      {"time expired", 0, 0, "\r\n* You have 0 minutes remaining.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // These handlers end the process, so each case runs in a child, and the parent compares its
    // exit status and output. No hook is installed, which leaves the default handlers in force.
    ChildResult child = RunInChild([&c] {
      SessionAtTen(c.minutes);
      Session.emulation = c.emulation;
      GetKey();
    });
    EXPECT_EQ(child.status, 0) << c.name;
    EXPECT_EQ(child.output, c.output) << c.name;
  }
}

TEST(DefaultHandlers, TheFiveMinuteWarningOnlyShowsItsMessage) {
  // With five minutes the warning is due on the first pass. The key comes a second later and shows
  // that the wait goes on after the message.
  SessionAtTen(5);
  Session.emulation = 1;
  Fake().TypeAt(1.0, "k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(Fake().output,
            "\r\n\x1b[1;31m\x1b[40m* \x1b[1;33m\x1b[40mYou have \x1b[1;37m\x1b[40m5 "
            "\x1b[1;33m\x1b[40mminutes remaining.\r\n");
  // The message has a line end before and after it, so the count goes from 1 to 3.
  EXPECT_EQ(Session.lineCount, 3);
}


// ---- GetChoice ----

TEST(GetChoice, TakesOnlyAllowedKeysUpperCased) {
  SessionAtTen();
  // 'x' becomes 'X', which is not in the set, and is dropped without echo; 'y' becomes 'Y' and is
  // taken.
  Fake().Type("xy");
  EXPECT_EQ(GetChoice("\rYNC", false), 'Y');
  Fake().Type("\r");
  EXPECT_EQ(GetChoice("\rYNC", false), 13);
  EXPECT_EQ(Fake().output, "");
  // Small letters in the set can never be chosen.
  Fake().Type("abA");
  // The typed 'a' is upper-cased first and matches the 'A' of the set. The keys "bA" stay queued.
  EXPECT_EQ(GetChoice("abA", false), 'A');
  // An allowed extended key counts as its letter.
  Fake().Type("\x1b[A");
  // The two queued letters are refused first, then the Up arrow's scan code 72 matches 'H'.
  EXPECT_EQ(GetChoice("H", false), 'H');
}

TEST(GetChoice, EchoesTheChoiceWithALineEnd) {
  SessionAtTen();
  Fake().Type("qn");
  EXPECT_EQ(GetChoice("YN", true), 'N');
  EXPECT_EQ(Fake().output, "N\r\n");
  EXPECT_EQ(Session.lineCount, 2);
}

// ---- GetLine ----

struct LineCase {
  const char* name;
  // 1 makes upper case, 2 lower case, 3 capitalises the first letter of each word; 0 and 4 leave
  // the letters as typed.
  std::uint8_t caseMode;
  std::uint8_t maxLength;
  std::string allowed;
  std::string initial;
  std::string keys;
  std::string line;
  // The bytes the caller gets: the initial text, each accepted key as converted, "\b \b" for each
  // character erased, and the line end for Enter.
  std::string echo;
};

const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(GetLine, EditsTheLine) {
  // In the full-line case with room for 2, the keys "abc\bd" give "ad": 'c' is dropped, Backspace
  // erases 'b', and 'd' takes the free place. In mode 3 a letter's case depends on what stands
  // before it: after "ab " loses its blank, 'C' follows 'b' and becomes 'c'.
  const LineCase cases[] = {
      {"upper case with Backspace", 1, 10, letters, "", "ab\bc\r", "AC", "AB\b \bC\r\n"},
      {"lower case", 2, 10, letters, "", "HeLLo\r", "hello", "hello\r\n"},
      {"capitalised words", 3, 20, letters + " ", "", "hELLO wORLD\r", "Hello World", "Hello World\r\n"},
      {"capitals after Backspace", 3, 20, letters + " ", "ab ", "\bC\r", "abc", "ab \b \bc\r\n"},
      {"as typed", 0, 10, letters, "", "aB\r", "aB", "aB\r\n"},
      {"mode 4 is as typed", 4, 10, letters, "", "aB\r", "aB", "aB\r\n"},
      {"length 0", 1, 0, letters, "xyz", "ab\r", "", "\r\n"},
      {"a long initial text is cut", 0, 3, letters, "abcdef", "\b\b\r", "a", "abc\b \b\b \b\r\n"},
      {"a full line drops keys", 0, 2, letters, "", "abc\r", "ab", "ab\r\n"},
      {"Backspace and Enter on a full line", 0, 2, letters, "", "abc\bd\r", "ad", "ab\b \bd\r\n"},
      {"DEL erases", 0, 5, letters, "", "ab\x7f\r", "a", "ab\b \b\r\n"},
      {"Backspace on an empty line", 0, 5, letters, "", "\b\b\r", "", "\r\n"},
      {"keys outside the set", 0, 5, "abc", "", "axb1c\r", "abc", "abc\r\n"},
      {"the set is tested before conversion", 1, 5, "ABC", "", "aA\r", "A", "A\r\n"},
      {"a small letter in the set, upper-cased", 1, 5, "aA", "", "a\r", "A", "A\r\n"},
      {"the initial text is kept as given", 1, 10, letters, "abc", "\r", "abc", "abc\r\n"},
      {"pipe codes are shown as they are", 0, 10, "|14", "|1", "4\r", "|14", "|14\r\n"},
      {"Up arrow as H", 0, 5, "H", "", "\x1b[A\r", "H", "H\r\n"},
      {"Up arrow as h", 2, 5, "H", "", "\x1b[A\r", "h", "h\r\n"},
      {"Enter needs no place in the set", 0, 5, "", "", "x\r", "", "\r\n"},
  };
  for (const LineCase& c : cases) {
    SessionAtTen();
    Fake().Type(c.keys);
    Text line = GetLine(c.caseMode, c.maxLength, c.allowed, c.initial);
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(Fake().output, c.echo) << c.name;
    // Only Enter's line end counts, from 1 to 2, whatever was erased or refused.
    EXPECT_EQ(Session.lineCount, 2) << c.name;
  }
}

TEST(GetLine, TheFiveMinuteWarningInterruptsNeitherTheLineNorItsEcho) {
  SessionAtTen(6);
  Fake().Type("ab");
  Fake().TypeAt(61, "c\r");  // five minutes are left from 10:01
  Text line = GetLine(0, 10, letters, "");
  EXPECT_EQ(line, "abc");
  // The message falls between the echoes of 'b' and 'c'. The line is not drawn again after it, but
  // the text typed so far is kept.
  EXPECT_EQ(Fake().output, "ab\r\n* You have 5 minutes remaining.\r\nc\r\n");
}

TEST(GetLine, EveryKeyReturnedRestartsTheInactivityTime) {
  SessionAtTen();
  static bool inactive;
  inactive = false;
  Session.onInactivity = [] {
    inactive = true;
    // Ends GetLine even if the hook runs, so that a failure shows in the check below and not as an
    // endless wait.
    Fake().Type("\r");
  };
  // A refused key every 100 seconds keeps the caller active.
  for (int t = 100; t <= 500; t += 100) Fake().TypeAt(t, "!");
  // The last refused key came at 500, so no gap reaches 180 seconds although the whole wait lasts
  // 550.
  Fake().TypeAt(550, "\r");
  GetLine(0, 10, letters, "");
  EXPECT_FALSE(inactive);
}


}  // namespace
