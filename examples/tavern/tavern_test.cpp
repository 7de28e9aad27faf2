// Unit tests of the Lamplight Tavern's rooms, on doorkit::testing: no
// terminal, no board, and a 180-second wait that takes no time at all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
    // The door's directory, as on a board: its art, and the guest book it
    // keeps beside it.
    char pattern[] = "/tmp/tavern-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    doorDir = pattern;
    std::filesystem::create_directory_symlink(std::string(TAVERN_DIR) + "/art", doorDir / "art");
    ASSERT_EQ(chdir(doorDir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    std::filesystem::remove_all(doorDir);
  }

  std::string Book() {
    std::ifstream in(doorDir / guestBookFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path doorDir;

  test::CallerScreen Screen() { return test::Fake().Screen(); }
};

TEST_F(Tavern, TheMenuShowsTheCallerAndTheirTime) {
  ShowMenu();
  EXPECT_EQ(Screen().Row(1), " jcaller  |  45 minutes left");
  EXPECT_EQ(Screen().CellAttr(1, 2), 0x1F);  // white on blue
  EXPECT_EQ(Screen().Row(11), "  Your choice:");
}

TEST_F(Tavern, TheMenusTimeStaysRightWhileTheCallerThinks) {
  for (bool efficient : {false, true}) {
    SetUp();
    ConsoleSetEfficient(efficient);
    // The caller thinks for two and a half minutes, then asks the time.
    test::Fake().TypeAt(150, "t");
    test::Fake().TypeAt(151, "x");
    EXPECT_TRUE(VisitTavern());
    // The status line was drawn afresh as each minute went.
    const std::string& sent = test::Fake().output;
    const std::size_t at44 = sent.find(" jcaller  |  44 minutes left ");
    const std::size_t at43 = sent.find(" jcaller  |  43 minutes left ");
    EXPECT_NE(at44, std::string::npos) << efficient;
    EXPECT_NE(at43, std::string::npos) << efficient;
    EXPECT_LT(at44, at43) << efficient;
    EXPECT_NE(Screen().Text().find("The innkeeper says you have 43 minutes left."), std::string::npos) << efficient;
    TearDown();
  }
  SetUp();  // for the fixture's own TearDown
}

TEST_F(Tavern, TheWallKeepsEachCallersLineForTheNext) {
  test::Fake().TypeAt(0.1, "w");
  test::Fake().TypeAt(0.2, "the ale is good\r");
  test::Fake().TypeAt(0.3, "x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("(nothing yet)"), std::string::npos) << Screen().Text();
  EXPECT_NE(Screen().Text().find("The innkeeper nods at the wall."), std::string::npos) << Screen().Text();
  // The next caller sees the line; Escape leaves the wall as it is.
  test::UseFakePlatform();
  test::Fake().SetTimeOfDay(20, 0, 0);
  StartSessionClock(45);
  Session.emulation = 1;
  test::Fake().TypeAt(0.1, "w");
  test::Fake().TypeAt(0.2, "never mind");
  test::Fake().TypeAt(0.3, "\x1b");
  test::Fake().TypeAt(0.4, "x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("Written on the wall:\n    the ale is good\n"), std::string::npos) << Screen().Text();
  std::ifstream in(doorDir / wallFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the ale is good\n");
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
  EXPECT_EQ(Book(), "Jane O'doe\n");
}

TEST_F(Tavern, TheNamesFieldChecksTheNameAndEscapeLeavesTheBookAsItIs) {
  test::Fake().Type("s");
  test::Fake().TypeAt(0.1, std::string(7, '\x7f') + "..\r");  // no letter: stays in the field
  test::Fake().TypeAt(0.2, "\x1b");
  test::Fake().TypeAt(0.3, "x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(test::Fake().output.find("A name needs a letter or two."), std::string::npos);
  EXPECT_NE(Screen().Text().find("You leave the book as it is."), std::string::npos) << Screen().Text();
  EXPECT_EQ(Book(), "");
}

TEST_F(Tavern, TheGuestBookShowsTheLastFiveNamesToTheNextCaller) {
  std::ofstream(doorDir / guestBookFile) << "Ann\nBob\nCy\nDee\nEd\nFay\n";
  test::Fake().Type("s\r");  // the alias, as offered
  test::Fake().Type("x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("Last to sign the book:\n    Bob\n    Cy\n    Dee\n    Ed\n    Fay\n"),
            std::string::npos)
      << Screen().Text();
  EXPECT_EQ(Book(), "Ann\nBob\nCy\nDee\nEd\nFay\njcaller\n");
}

TEST_F(Tavern, ABookThatCannotBeWrittenIsToldAndLosesNothing) {
  // The book's place taken by a directory: the name cannot be kept.
  std::filesystem::create_directory(doorDir / guestBookFile);
  test::Fake().Type("s\r");
  test::Fake().Type("x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The ink has run dry"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(doorDir / guestBookFile));
}

TEST_F(Tavern, ABookTooLargeToReadIsToldAndLosesNothing) {
  // 3 GiB of holes: more than any data file the kit reads.
  { std::ofstream(doorDir / guestBookFile); }
  std::filesystem::resize_file(doorDir / guestBookFile, 3ull << 30);
  test::Fake().Type("s\r");
  test::Fake().Type("x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The guest book cannot be read just now."), std::string::npos) << Screen().Text();
  EXPECT_NE(Screen().Text().find("The ink has run dry"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(doorDir / guestBookFile), 3ull << 30);
}

TEST_F(Tavern, TheSignIsAsLongAsTheCallersWindow) {
  test::Fake().rows = 20;
  // At the page prompt (a key typed before it would stop the sign).
  test::Fake().TypeAt(0.5, "c");
  test::Fake().TypeAt(1.0, "x");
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

TEST_F(Tavern, AKeyStopsTheSignAndGoesBackToTheMenu) {
  test::Fake().rows = 20;
  test::Fake().Type("z");  // typed ahead, by a caller who has read it
  LookAtTheSign();
  const std::string& out = test::Fake().output;
  EXPECT_EQ(out.find("tempers stay cool."), std::string::npos);
  EXPECT_EQ(out.find("-More-"), std::string::npos);
  EXPECT_EQ(out.find("Press any key"), std::string::npos);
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
