// The session record, its hooks, the session clock, and the ways a session
// ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include <doorkit/console.h>
#include <doorkit/display.h>
#include <doorkit/output.h>
#include <doorkit/dropfile.h>
#include <doorkit/testing.h>
#include <doorkit/input.h>
#include <doorkit/session.h>
#include "session_fields.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

TEST(SessionRecord, AFreshOneIsAPlainCallerOnA24LineScreenWhoseExtendedKeysCome) {
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(60);
  // A plain caller: no colour goes out.
  PipeWrite("|14gold");
  EXPECT_EQ(Fake().TakeOutput(), "gold");
  // The arrow keys come as their scan codes.
  Fake().Type("\x1b[A");
  EXPECT_EQ(GetKey(), 72);
  EXPECT_TRUE(Session.lastKeyExtended);
  // A page is 23 lines and the prompt the kit's own: the count starts at 1.
  Fake().memoryFiles["thirty.asc"] = [] {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line\r\n";
    return text;
  }();
  Fake().Type("N");
  DisplayFile("thirty", true);
  const std::string shown = Fake().TakeOutput();
  std::size_t lines = 0;
  for (std::size_t p = shown.find("line\r\n"); p != std::string::npos; p = shown.find("line\r\n", p + 1)) ++lines;
  EXPECT_EQ(lines, 23u);
  EXPECT_NE(shown.find("line\r\n-More- (Y)es, (N)o, (C)ontinuous? "), std::string::npos);
  EXPECT_FALSE(Session.displayFailed);
}

TEST(SessionRecord, SpareHooksBCAndEDoNothing) {
  UseFakePlatform();
  DoorSession before = Session;
  Session.spareHookB(12345);
  Session.spareHookB(-1);
  Session.spareHookC();
  Session.spareHookE();
  EXPECT_EQ(Fake().output, "");
  EXPECT_EQ(CallerFields(Session), CallerFields(before));
  EXPECT_EQ(Session.lineCount, before.lineCount);
}

TEST(SessionRecord, SpareHooksAAndDEndTheSession) {
  for (auto hook : {&DoorSession::spareHookA, &DoorSession::spareHookD}) {
    ChildResult child = RunInChild([hook] {
      UseFakePlatform();
      ConsoleAttr = 0x1E;
      ConsoleWrite("x");
      (Session.*hook)();
      std::exit(3);  // not reached
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "\x1b[0;1;33;44mx\x1b[0m\r\n");
  }
}

TEST(CloseSession, ResetsTheAttributeAndWritesALineEndEachTime) {
  UseFakePlatform();
  ConsoleAttr = 0x1E;  // yellow on blue
  ConsoleWrite("x");
  auto hooks = Session.onPagePrompt;
  std::string before = CallerFields(Session);
  Fake().TakeOutput();
  CloseSession();
  EXPECT_EQ(ConsoleAttr, 7);
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[0m\r\n");
  EXPECT_EQ(ConsoleWhereX(), 1);
  CloseSession();
  EXPECT_EQ(Fake().TakeOutput(), "\r\n");
  EXPECT_EQ(CallerFields(Session), before);
  EXPECT_EQ(Session.onPagePrompt, hooks);
}

TEST(EndSession, ClosesTheSessionAndExitsWithZero) {
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    ConsoleWrite("\x1b[1;31mred");
    EndSession();
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "\x1b[1;31mred\x1b[0m\r\n");
}

// ---- The session clock ----

struct ClockCase {
  const char* name;
  int startHour, startMinute;
  int minutes;
  bool started;
  int nowHour, nowMinute;
  int left;
};

TEST(SessionClock, CountsMinutesLeftAcrossMidnight) {
  const ClockCase cases[] = {
      {"same hour", 10, 0, 30, true, 10, 20, 10},
      {"none granted", 10, 0, 0, true, 10, 0, 0},
      {"run out", 10, 0, 5, true, 10, 7, -2},
      {"before midnight", 23, 50, 30, true, 23, 55, 25},
      {"after midnight", 23, 50, 30, true, 0, 5, 15},
      {"largest grant", 10, 0, 32767, true, 10, 0, 32767},
      {"not started, morning", 0, 0, 0, false, 10, 0, -600},
      {"not started, midnight", 0, 0, 0, false, 0, 0, 0},
  };
  for (const ClockCase& c : cases) {
    UseFakePlatform();
    Fake().SetTimeOfDay(c.startHour, c.startMinute, 0);
    if (c.started) StartSessionClock(static_cast<std::int16_t>(c.minutes));
    Fake().SetTimeOfDay(c.nowHour, c.nowMinute, 30);
    EXPECT_EQ(MinutesLeft(), c.left) << c.name;
  }
}

TEST(SessionClock, CorrectsForMidnightOnce) {
  UseFakePlatform();
  Fake().SetTimeOfDay(23, 50, 0);
  StartSessionClock(30);
  EXPECT_EQ(sessionStartMinute, 1430);
  Fake().SetTimeOfDay(0, 5, 0);
  EXPECT_EQ(MinutesLeft(), 15);
  EXPECT_EQ(sessionStartMinute, -10);
  EXPECT_EQ(sessionEndMinute, 20);
  Fake().SetTimeOfDay(0, 10, 0);
  EXPECT_EQ(MinutesLeft(), 10);
  EXPECT_EQ(sessionStartMinute, -10);
}

TEST(SessionClock, ReadsTheLocalTimeOfDay) {
  UseFakePlatform();
  Fake().SetTimeOfDay(13, 7, 42);
  EXPECT_EQ(MinuteOfDay(), 13 * 60 + 7);
  EXPECT_EQ(SecondOfDay(), 13 * 3600 + 7 * 60 + 42);
}

// ---- Hang-up and termination ----

// Waits for a key in a child and sends `signal` during the wait.
ChildResult SignalDuringKeyWait(int signal) {
  return RunInChild([signal] {
    UseFakePlatform();
    Fake().SetTimeOfDay(10, 0, 0);
    StartSessionClock(60);
    Session.onInactivity = [] { ConsoleWrite("inactivity"); };
    Session.onTimeExpired = [] { ConsoleWrite("expired"); };
    long waits = 0;
    Fake().onWait = [signal, &waits] {
      if (++waits == 500) raise(signal);
    };
    GetKey();
    std::exit(3);
  });
}

TEST(Signals, HangUpOrTerminationWhileWaitingEndsTheSession) {
  for (int signal : {SIGHUP, SIGTERM}) {
    ChildResult child = SignalDuringKeyWait(signal);
    EXPECT_TRUE(child.exited) << signal;
    EXPECT_EQ(child.status, 0) << signal;
    EXPECT_EQ(child.output, "\r\n") << signal;
  }
}

// A signal at each kind of moment: what came before it stays, the closing
// output follows, nothing of the interrupted work goes on, status 0.
TEST(Signals, EndTheSessionAtTheNextSafePointWhereverTheyCome) {
  struct Case {
    const char* name;
    void (*body)();  // runs in a child on the fake platform; raises the signal
    std::string output;
  };
  const Case cases[] = {
      {"termination before OpenSession",
       [] {
         raise(SIGTERM);
         ConsoleWrite("never shown");
       },
       "\r\n"},
      // A drop file may be endless (linked to /dev/zero): the reader takes a
      // pending hang-up between its blocks.
      {"a hang-up while a drop file is read",
       [] {
         Fake().memoryFiles["DOOR32.SYS"] = std::string(1 << 20, '\0');
         raise(SIGHUP);
         OpenSession("DOOR32.SYS");
       },
       "\r\n"},
      // Between two writes of a colour sequence: the half sequence is
      // cancelled at shutdown, after the line end.
      {"a hang-up inside a sequence",
       [] {
         ConsoleWrite("\x1b[1;3");
         raise(SIGHUP);
         ConsoleWrite("3mafter");
       },
       "\x1b[1;3\r\n\x18"},
      // A board sends SIGHUP, then SIGTERM while the door is closing.
      {"a second signal during the end",
       [] {
         ConsoleAttr = 0x1E;
         ConsoleWrite("x");
         raise(SIGHUP);
         Fake().onWrite = [] { raise(SIGTERM); };
         ConsoleWrite("y");
       },
       "\x1b[0;1;33;44mx\x1b[0m\r\n"},
  };
  for (const Case& c : cases) {
    ChildResult child = RunInChild([&c] {
      UseFakePlatform();
      c.body();
      std::exit(3);  // not reached: the signal ended the session
    });
    EXPECT_TRUE(child.exited) << c.name;
    EXPECT_EQ(child.status, 0) << c.name;
    EXPECT_EQ(child.output, c.output) << c.name;
  }
}

// Local mode: the sysop in their own terminal, with no drop file.
TEST(LocalSession, TheSysopPlaysInTheirOwnTerminal) {
  struct Case {
    const char* name;
    LocalCaller caller;
    const char* logname;
    const char* locale;
    const char* alias;
    int minutes;
    bool utf8;
  };
  const Case cases[] = {
      {"as the login name, in a UTF-8 locale", {}, "jsysop", "en_US.UTF-8", "jsysop", 60, true},
      {"a name and minutes given, a C locale", {.alias = "Zoë", .minutes = 15}, "jsysop", "C", "Zo\x89", 15, false},
      {"more minutes than a session holds", {.minutes = 65535}, "jsysop", "C.utf8", "jsysop", unlimitedMinutes, true},
  };
  for (const Case& c : cases) {
    UseFakePlatform();
    Fake().rows = 50;
    Fake().columns = 132;
    setenv("LOGNAME", c.logname, 1);
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(OpenLocalSession(c.caller), dropFileOpened) << c.name;
    EXPECT_EQ(Session.aliasName, c.alias) << c.name;
    EXPECT_EQ(Session.realName, c.alias) << c.name;
    EXPECT_TRUE(Session.localMode) << c.name;
    EXPECT_EQ(Session.emulation, 1) << c.name;
    EXPECT_EQ(Session.node, 0) << c.name;
    EXPECT_EQ(Session.screenLines, 50) << c.name;
    EXPECT_EQ(Session.screenWidth, 132) << c.name;
    EXPECT_EQ(MinutesLeft(), c.minutes) << c.name;
    EXPECT_EQ(ConsoleUtf8(), c.utf8) << c.name;
  }
  unsetenv("LC_ALL");
}

}  // namespace
