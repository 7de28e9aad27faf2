// A door author's tests that reach each of the kit's endings by accident,
// in turn: each must fail, naming its ending, and the tests after it run.
// The same endings under RunInChild, on purpose, end the child as a caller's
// session ends.
#include <gtest/gtest.h>

#include <cstdio>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

using namespace doorkit;

namespace {

void ACallerWhoTypesNothing() {
  test::UseFakePlatform();
  StartSessionClock(60);
  GetKey();
}

void TheClockPastTheLimit() {
  test::UseFakePlatform();
  StartSessionClock(5);
  test::Fake().monotonicNs += 6LL * 60 * 1'000'000'000;
  GetKey();
}

void AHangUp() {
  test::UseFakePlatform();
  StartSessionClock(60);
  test::Fake().HangUpAt(1);
  GetKey();
}

void TheEndOfInput() {
  test::UseFakePlatform();
  StartSessionClock(60);
  test::Fake().inputEnds = true;
  GetKey();
}

void TheDoorsOwnEnd() {
  test::UseFakePlatform();
  EndSession();
}

// By accident: each of these fails.
TEST(ByAccident, Inactivity) { ACallerWhoTypesNothing(); }
TEST(ByAccident, TimeOut) { TheClockPastTheLimit(); }
TEST(ByAccident, HangUp) { AHangUp(); }
TEST(ByAccident, EndOfInput) { TheEndOfInput(); }
TEST(ByAccident, EndSession) { TheDoorsOwnEnd(); }

// On purpose: in a child, each ends the session with status 0; in the test
// itself, EXPECT_THROW catches it.
TEST(OnPurpose, EveryEndingInAChild) {
  for (void (*body)() : {ACallerWhoTypesNothing, TheClockPastTheLimit, AHangUp, TheEndOfInput, TheDoorsOwnEnd}) {
    const test::ChildResult child = test::RunInChild(body);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
  }
  std::printf("printed once, before a child\n");
  const test::ChildResult child = test::RunInChild([] {
    test::UseFakePlatform();
    DoorLog("the dragon wins");
    EndSession();
  });
  EXPECT_NE(child.log.find("the dragon wins"), std::string::npos) << child.log;
  EXPECT_NE(child.errorOutput.find("the dragon wins"), std::string::npos) << child.errorOutput;
}

TEST(OnPurpose, CaughtInTheTest) {
  try {
    ACallerWhoTypesNothing();
    ADD_FAILURE() << "the session did not end";
  } catch (const test::SessionEnded& ended) {
    EXPECT_EQ(ended.status, 0);
    EXPECT_NE(std::string(ended.what()).find("inactivity"), std::string::npos) << ended.what();
  }
  EXPECT_THROW(TheDoorsOwnEnd(), test::SessionEnded);
}

// Runs after every ending above.
TEST(Afterwards, TheLastTestRuns) { SUCCEED(); }

}  // namespace
