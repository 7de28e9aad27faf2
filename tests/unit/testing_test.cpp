// doorkit::testing as a door author uses it: the caller's screen drawn from
// the door's bytes, a hang-up at a given moment, and the reset of the kit.
#include <gtest/gtest.h>

#include <string>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The cursor counts from 1. text has a line break after each row, with trailing blanks and empty
// bottom rows cut, so a blank row shows only when something stands below it.
struct DrawCase {
  const char* name;
  std::string bytes;
  std::string text;  // CallerScreen::Text()
  int cursorX, cursorY;
};

// For the erase case, "abcdef" leaves the cursor in column 7, four columns left is column 3, and
// the erase starts there: "ab" stays and the cursor has not moved.
const DrawCase drawCases[] = {
    {"lines", "one\r\ntwo", "one\ntwo\n", 4, 2},
    {"a colour sequence is not shown", "\x1b[1;33mgold\x1b[0m", "gold\n", 5, 1},
    {"cursor position, then text", "\x1b[3;5Hhere", "\n\n    here\n", 9, 3},
    {"a clear homes the cursor", "old text\x1b[2J\x1b[Hnew", "new\n", 4, 1},
    {"backspace and overwrite", "abc\b\bX", "aXc\n", 3, 1},
    {"erase to the end of the line", "abcdef\x1b[4D\x1b[K", "ab\n", 3, 1},
    {"the last column, then a wrap", std::string(80, 'w') + "x", std::string(80, 'w') + "\nx\n", 2, 2},
    {"the bottom row scrolls", [] {
       std::string s;
       // The breaks after rows 24 and 25 each scroll the 24-row screen by one, so rows 1 and 2 are
       // lost and the cursor ends on an empty row 24.
       for (int i = 1; i <= 25; ++i) s += "row " + std::to_string(i) + "\r\n";
       return s;
     }(),
     [] {
       std::string s;
       for (int i = 3; i <= 25; ++i) s += "row " + std::to_string(i) + "\n";
       return s;
     }(),
     1, 24},
    {"row 2, column 1", "\x1b[2;1Hsplit", "\nsplit\n", 6, 2},
};

TEST(CallerScreen, DrawsWhatTheCallersTerminalShows) {
  for (const DrawCase& c : drawCases) {
    CallerScreen screen = DrawScreen(c.bytes);
    EXPECT_EQ(screen.Text(), c.text) << c.name;
    EXPECT_EQ(screen.cursorX, c.cursorX) << c.name;
    EXPECT_EQ(screen.cursorY, c.cursorY) << c.name;
  }
}

TEST(CallerScreen, SaysWhenItCannotBeSureOfTheCells) {
  struct Case {
    const char* bytes;
    bool exact;
  } cases[] = {
      {"\x1b[1;33mtext\x1b[2J\x1b[5;5H\x1b[K\x1b[?25l\x1b[6n", true},  // all followed
      {"\x1b[2L", false},      // lines inserted
      {"\x1b[3P", false},      // characters deleted
      {"\x1b[5;20r", false},   // a scrolling region
      {"\x1bM", false},        // reverse index
      {"\x1b(0", false},       // the line-drawing set
      {"\x1b[4m", false},      // underline
      {"\x1b[?1049h", false},  // the other screen
  };
  // The + 1 leaves out the escape byte, so a failure message prints readable text.
  for (const Case& c : cases) EXPECT_EQ(DrawScreen(c.bytes).exact, c.exact) << c.bytes + 1;
}

TEST(CallerScreen, AUtf8CallersCharacterIsOneCellWithItsCp437Byte) {
  UseFakePlatform();
  ConsoleSetUtf8(true);
  RawWrite("\xC9\xCD\xBB caf\x82");  // a box corner, a line, a corner, "café"
  ASSERT_NE(Fake().output, "\xC9\xCD\xBB caf\x82");  // it went out as UTF-8
  EXPECT_EQ(Fake().Screen().Row(1), "\xC9\xCD\xBB caf\x82");
  // Eight characters were written, so the cursor stands in column 9; counting UTF-8 bytes as cells
  // would put it further right.
  EXPECT_EQ(Fake().Screen().cursorX, 9);
}

TEST(CallerScreen, ShowsTheColoursOfEachCell) {
  UseFakePlatform();
  Session.emulation = 1;
  PipeWrite("|14Yellow |17on blue");
  CallerScreen screen = Fake().Screen();
  EXPECT_EQ(screen.Row(1), "Yellow on blue");
  EXPECT_EQ(screen.CellAttr(1, 1), 14);
  // "Yellow " fills columns 1 to 7, so column 8 is the "o" of "on".
  EXPECT_EQ(screen.CellAttr(1, 8), 0x17);  // light grey on blue: the snapshot rule
}

TEST(FakePlatform, HangsUpAtTheMomentGiven) {
  // The hang-up ends the process, so the session runs in a child. Status 3 would show that GetKey
  // had returned.
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    Fake().SetTimeOfDay(10, 0, 0);
    StartSessionClock(60);
    Fake().HangUpAt(5);
    PipeWrite("Waiting");
    GetKey();
    std::exit(3);  // not reached: the hang-up ends the session
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "Waiting\r\n");
}

TEST(FakePlatform, HangsUpInTheMiddleOfTheOutput) {
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    // The three single-byte writes reach the limit exactly: "c" still arrives, and the write after
    // it must not.
    Fake().HangUpAfterOutput(3);
    RawWrite("a");
    RawWrite("b");
    RawWrite("c");
    RawWrite("never");
    std::exit(3);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "abc\r\n");
}

TEST(FakePlatform, ResetKitGivesTheKitAsAFreshProcessHasIt) {
  UseFakePlatform();
  // Each value is moved off its default first, so a reset that did nothing would fail below.
  Session.aliasName = "changed";
  Session.onPagePrompt = [] { return std::uint8_t{2}; };
  Session.extendedKeys = false;
  allowedExtendedKeys.Add(82);
  lastActivity = 99;
  StartSessionClock(5);
  ResetKit();
  EXPECT_EQ(Session.aliasName, "");
  EXPECT_EQ(Session.onPagePrompt, &PagePrompt);
  EXPECT_TRUE(Session.extendedKeys);
  EXPECT_FALSE(allowedExtendedKeys.Contains(82));
  // 72 was never added here: finding it shows that the default set is restored, not just emptied.
  EXPECT_TRUE(allowedExtendedKeys.Contains(72));
  EXPECT_EQ(lastActivity, 0);
  EXPECT_EQ(sessionStartMinute, 0);
  EXPECT_EQ(sessionEndMinute, 0);
}

}  // namespace
