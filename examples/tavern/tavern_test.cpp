// Unit tests of the Lamplight Tavern's rooms, on doorkit::testing: no
// terminal, no board, and a 180-second wait that takes no time at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

#include "tavern.h"

using namespace doorkit;

namespace {

class Tavern : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseFakePlatform();
    test::Fake().SetTimeOfDay(20, 0, 0);
    StartSessionClock(45);
    Session.aliasName = "jcaller";
    Session.emulation = 1;
    // The art is found from the working directory, as on a board.
    ASSERT_EQ(chdir(TAVERN_DIR), 0);
  }

  test::CallerScreen Screen() { return test::Fake().Screen(); }
};

TEST_F(Tavern, TheMenuShowsTheCallerAndTheirTime) {
  ShowMenu();
  EXPECT_EQ(Screen().Row(1), " jcaller  |  45 minutes left");
  EXPECT_EQ(Screen().CellAttr(1, 2), 0x1F);  // white on blue
  EXPECT_EQ(Screen().Row(10), "  Your choice:");
}

TEST_F(Tavern, AskingTheTimeTellsTheMinutesLeft) {
  test::Fake().Type("tx");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The innkeeper says you have 45 minutes left."), std::string::npos);
}

TEST_F(Tavern, CursorKeysAtTheMenuDoNothing) {
  // Delete and Page Down come as the letters S and Q; then T is typed.
  test::Fake().Type("\x1b[3~\x1b[6~t");
  test::Fake().TypeAt(1, "x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_EQ(Screen().Text().find("Your name:"), std::string::npos);
  EXPECT_NE(Screen().Text().find("minutes left."), std::string::npos);
}

TEST_F(Tavern, TheGuestBookTakesAnEditedName) {
  test::Fake().Type("s");
  test::Fake().Type(std::string(7, '\x7f') + "jANE o'DOE\x1b[D\r");
  test::Fake().Type("x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The innkeeper writes: Jane O'doe\n"), std::string::npos);
}

TEST_F(Tavern, TheSignIsAsLongAsTheCallersWindow) {
  test::Fake().rows = 20;
  test::Fake().Type("c");
  test::Fake().Type("x");
  LookAtTheSign();
  EXPECT_EQ(Session.screenLines, 20);
  // The first page is the sign's first 19 lines, and the prompt on the 20th.
  const std::string& out = test::Fake().output;
  const std::size_t line19 = out.find("tempers stay cool.");
  const std::size_t prompt = out.find("-More-");
  ASSERT_NE(line19, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(line19, prompt);
  EXPECT_LT(prompt, out.find("The innkeeper's cat"));
}

TEST_F(Tavern, LeavingSaysGoodbye) {
  test::Fake().Type("q");
  EXPECT_FALSE(VisitTavern());
  EXPECT_NE(Screen().Text().find("Safe travels!"), std::string::npos);
}

TEST_F(Tavern, ACallerWhoTypesNothingIsEndedAfterThreeMinutes) {
  // The kit ends the process: the test runs in a child.
  test::ChildResult child = test::RunInChild([] {
    test::UseFakePlatform();
    test::Fake().SetTimeOfDay(20, 0, 0);
    StartSessionClock(45);
    VisitTavern();
    std::exit(3);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_NE(child.output.find("Inactivity timeout."), std::string::npos);
}

}  // namespace
