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

#include "settings.h"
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
    // As the door's start has it: its windows put back what they cover.
    ConsoleKeepScreen(true);
    // The door's directory, as on a board: its art, and the guest book it
    // keeps beside it.
    char pattern[] = "/tmp/tavern-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    doorDir = pattern;
    std::filesystem::create_directory_symlink(std::string(TAVERN_DIR) + "/art", doorDir / "art");
    ASSERT_EQ(chdir(doorDir.c_str()), 0);
    tavernSettings = TavernSettings{};
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    tavernSettings = TavernSettings{};
    std::filesystem::remove_all(doorDir);
  }

  std::string Book() {
    std::ifstream in(doorDir / guestBookFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path doorDir;

  test::CallerScreen Screen() { return test::Fake().Screen(); }

  // Keeps every screen the caller saw while the door waited (a window
  // the door closes is gone by the end).
  void WatchTheScreen() {
    seen.clear();
    test::Fake().onWait = [this] {
      const std::size_t sent = test::Fake().output.size();
      if (sent == seenAtBytes) return;  // nothing new drawn
      seenAtBytes = sent;
      seen.push_back(Screen().Text());
    };
  }
  // The first screen seen that shows `text`, and its index (-1: none).
  int FirstSeen(const std::string& text, int from = 0) const {
    for (int i = from; i < static_cast<int>(seen.size()); ++i)
      if (seen[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
  }
  std::vector<std::string> seen;
  std::size_t seenAtBytes = 0;
};

TEST_F(Tavern, TheMenuShowsTheCallerAndTheirTime) {
  ShowMenu();
  const std::string status = Screen().Row(1);
  EXPECT_TRUE(status.starts_with(" jcaller  |  45 minutes left ")) << status;
  EXPECT_TRUE(status.ends_with("The Lamplight Tavern")) << status;
  EXPECT_EQ(status.size(), 80u);
  EXPECT_EQ(Screen().CellAttr(1, 2), 0x1F);   // white on blue
  EXPECT_EQ(Screen().CellAttr(1, 14), 0x1E);  // the minutes in yellow
  EXPECT_EQ(Screen().CellAttr(1, 80), 0x1F);  // to the last column
  EXPECT_EQ(Screen().Row(15), "  Your choice:");
}

// The sysop's settings: read where they can be, the defaults where not,
// and every problem told in the log.
TEST_F(Tavern, ItsSettingsFileNamesTheTavernAndTheWallsLength) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    std::string tavern;
    std::size_t wallLines;
    const char* logged;  // in the log ("": nothing)
  };
  const Case cases[] = {
      {"as shipped", "[tavern]\nname = The Lamplight Tavern\n[wall]\nlines = 5\n", "The Lamplight Tavern", 5, ""},
      {"changed", "[tavern]\nname = The Gilded Goose\n[wall]\nlines = 2\n", "The Gilded Goose", 2, ""},
      {"values left out", "; nothing set\n", "The Lamplight Tavern", 5, ""},
      {"missing", nullptr, "The Lamplight Tavern", 5, "tavern.ini cannot be read: the defaults are used"},
      {"damaged", "[tavern\nname = x\n", "The Lamplight Tavern", 5, "tavern.ini line 1 is not understood"},
      {"out of range", "[wall]\nlines = 99\n", "The Lamplight Tavern", 5, "the wall's lines must be a number from 1 to 20"},
      {"an empty name", "[tavern]\nname =\n", "The Lamplight Tavern", 5, "the name must have 1 to 40 characters"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(doorDir / "tavern.ini");
    if (c.file != nullptr) std::ofstream(doorDir / "tavern.ini") << c.file;
    test::Fake().errorOutput.clear();
    ReadTavernSettings("tavern.ini");
    EXPECT_EQ(tavernSettings.name, c.tavern) << c.name;
    EXPECT_EQ(tavernSettings.wallLines, c.wallLines) << c.name;
    if (c.logged[0] == '\0')
      EXPECT_EQ(test::Fake().errorOutput, "") << c.name;
    else
      EXPECT_NE(test::Fake().errorOutput.find(c.logged), std::string::npos) << c.name << ": " << test::Fake().errorOutput;
  }
  // The name on the status row and over the menu.
  std::ofstream(doorDir / "tavern.ini") << "[tavern]\nname = The Gilded Goose\n";
  ReadTavernSettings("tavern.ini");
  ShowMenu();
  EXPECT_TRUE(Screen().Row(1).ends_with("The Gilded Goose")) << Screen().Row(1);
  EXPECT_EQ(Screen().Row(3), "  The Gilded Goose");
  EXPECT_EQ(Screen().Row(4), "  -----------------");
  // The wall shows as many lines as the settings say.
  std::ofstream(doorDir / "tavern.ini") << "[wall]\nlines = 2\n";
  ReadTavernSettings("tavern.ini");
  std::filesystem::create_directory(doorDir / "data");
  SetDataDirectory((doorDir / "data").string());
  std::ofstream(doorDir / "data" / wallFile) << "one\ntwo\nthree\nfour\n";
  test::Fake().ClearOutput();
  test::Fake().TypeAt(0.1, "\x1b");
  test::Fake().TypeAt(0.2, "x");
  WriteOnTheWall();
  EXPECT_NE(Screen().Text().find("Written on the wall:\n    three\n    four\n"), std::string::npos) << Screen().Text();
}

TEST_F(Tavern, TheMenusTimeStaysRightWhileTheCallerThinks) {
  for (bool efficient : {false, true}) {
    SetUp();
    ConsoleSetEfficient(efficient);
    WatchTheScreen();
    // The caller thinks for two and a half minutes, then asks the time,
    // reads the innkeeper's answer, and leaves.
    test::Fake().TypeAt(150, "t");
    test::Fake().TypeAt(151, "x");
    test::Fake().TypeAt(152, "q");
    EXPECT_FALSE(VisitTavern());
    // The status line was drawn afresh as each minute went.
    const int at44 = FirstSeen(" jcaller  |  44 minutes left");
    const int at43 = FirstSeen(" jcaller  |  43 minutes left");
    EXPECT_GE(at44, 0) << efficient;
    EXPECT_GT(at43, at44) << efficient;
    EXPECT_GE(FirstSeen("The innkeeper says you have 43 minutes left.", at43), 0) << efficient;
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

TEST_F(Tavern, AskingTheTimeTellsTheMinutesLeftInAWindowThatPutsTheMenuBack) {
  WatchTheScreen();
  test::Fake().TypeAt(0.1, "\x1b[B\x1b[B");  // the bar on the time
  test::Fake().TypeAt(0.2, "\r");
  test::Fake().TypeAt(0.3, "x");
  test::Fake().TypeAt(0.4, "q");
  EXPECT_FALSE(VisitTavern());
  const int answer = FirstSeen("The innkeeper says you have 45 minutes left.");
  ASSERT_GT(answer, 0);
  // Before the answer, and after its key: the same menu, the bar on [T].
  const int before = answer - 1;
  const int after = FirstSeen("[T] Ask", answer + 1);
  ASSERT_GT(after, answer);
  EXPECT_EQ(seen[static_cast<std::size_t>(after)], seen[static_cast<std::size_t>(before)]);
}

TEST_F(Tavern, APlainCallerIsToldTheTimeInTheFlow) {
  Session.emulation = 0;
  test::Fake().Type("tx");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The innkeeper says you have 45 minutes left."), std::string::npos);
}

TEST_F(Tavern, CursorKeysAtTheMenuDoNothing) {
  // Delete and Page Down come as the letters S and Q; then T is typed.
  WatchTheScreen();
  test::Fake().Type("\x1b[3~\x1b[6~t");
  test::Fake().TypeAt(1, "x");
  test::Fake().TypeAt(2, "q");
  EXPECT_FALSE(VisitTavern());
  EXPECT_EQ(FirstSeen("Your name:"), -1);
  EXPECT_GE(FirstSeen("minutes left."), 0);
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
  // In a box of their own.
  EXPECT_NE(Screen().Text().find("  \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4 Last to sign the book \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\n"
                                 "  \xB3  Bob                                 \xB3\n"
                                 "  \xB3  Cy                                  \xB3\n"),
            std::string::npos)
      << Screen().Text();
  EXPECT_NE(Screen().Text().find("  \xB3  Fay                                 \xB3\n  \xC0"), std::string::npos)
      << Screen().Text();
  EXPECT_EQ(Screen().Text().find("Ann"), std::string::npos);
  EXPECT_EQ(Book(), "Ann\nBob\nCy\nDee\nEd\nFay\njcaller\n");
  EXPECT_EQ(test::Fake().errorOutput, "2026-01-01 20:00:00 node 0 jcaller: signed the guest book as jcaller\n");
}

TEST_F(Tavern, ABookThatCannotBeWrittenIsToldAndLosesNothing) {
  // The book's place taken by a directory: the name cannot be kept.
  std::filesystem::create_directory(doorDir / guestBookFile);
  test::Fake().Type("s\r");
  test::Fake().Type("x");
  EXPECT_TRUE(VisitTavern());
  EXPECT_NE(Screen().Text().find("The ink has run dry"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(doorDir / guestBookFile));
  // The reason, for the sysop's log.
  EXPECT_NE(test::Fake().errorOutput.find(" node 0 jcaller: the guest book: reading guestbook.txt: Is a directory\n"),
            std::string::npos)
      << test::Fake().errorOutput;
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
