// doorkit::testing as a door author uses it: the caller's screen drawn from
// the door's bytes, a hang-up at a given moment, and the reset of the kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Columns and rows count from 1, and the cursor is checked beside the text because a wrong
// position would spoil only what is drawn next.
struct DrawCase {
  const char* name;
  std::string bytes;
  std::string text;  // CallerScreen::Text()
  int cursorX, cursorY;
};

// In the expected text each row ends with a line feed, empty rows above the text stay as empty
// lines, and rows below the last text are left out. Cells to the left of the text become blanks:
// "here" at row 3, column 5 gives two empty lines and four blanks, and leaves the cursor in column
// 9.
const DrawCase drawCases[] = {
    {"lines", "one\r\ntwo", "one\ntwo\n", 4, 2},
    {"a colour sequence is not shown", "\x1b[1;33mgold\x1b[0m", "gold\n", 5, 1},
    {"cursor position, then text", "\x1b[3;5Hhere", "\n\n    here\n", 9, 3},
    {"a clear homes the cursor", "old text\x1b[2J\x1b[Hnew", "new\n", 4, 1},
    {"backspace and overwrite", "abc\b\bX", "aXc\n", 3, 1},
    {"erase to the end of the line", "abcdef\x1b[4D\x1b[K", "ab\n", 3, 1},
    {"the last column, then a wrap", std::string(80, 'w') + "x", std::string(80, 'w') + "\nx\n", 2, 2},
    {"the bottom row scrolls", [] {
       // The screen has 24 rows, and the line ends after rows 24 and 25 each scroll it by one.
       // Rows 1 and 2 are lost, 3 to 25 fill the upper 23 lines, and the cursor waits on the empty
       // bottom one.
       std::string s;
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
  // The exact flag is the screen's word on its own drawing: a sequence it does not follow clears
  // the flag, and the cells may then differ from a real terminal's.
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
  // The + 1 skips the escape byte, so a failure message prints the sequence as text instead of
  // sending it to the terminal that runs the tests.
  for (const Case& c : cases) EXPECT_EQ(DrawScreen(c.bytes).exact, c.exact) << c.bytes + 1;
}

TEST(CallerScreen, AUtf8CallersCharacterIsOneCellWithItsCp437Byte) {
  UseFakePlatform();
  ConsoleSetUtf8(true);
  RawWrite("\xC9\xCD\xBB caf\x82");  // a box corner, a line, a corner, "café"
  // Without this check the test would also pass if the bytes had gone out unconverted.
  ASSERT_NE(Fake().output, "\xC9\xCD\xBB caf\x82");  // it went out as UTF-8
  EXPECT_EQ(Fake().Screen().Row(1), "\xC9\xCD\xBB caf\x82");
  // Eight characters leave the cursor in column 9. They take 15 bytes as UTF-8, so counting a cell
  // for each byte would give 16.
  EXPECT_EQ(Fake().Screen().cursorX, 9);
}

TEST(CallerScreen, ShowsTheColoursOfEachCell) {
  UseFakePlatform();
  // Needed for the colours: a plain caller is sent none, and both cells would then hold the
  // default attribute.
  Session.emulation = 1;
  PipeWrite("|14Yellow |17on blue");
  CallerScreen screen = Fake().Screen();
  EXPECT_EQ(screen.Row(1), "Yellow on blue");
  EXPECT_EQ(screen.CellAttr(1, 1), 14);
  // Row first, then column: "Yellow " fills seven cells, so column 8 is the 'o' of "on". In 0x17
  // the high digit is the background and the low digit the text colour.
  EXPECT_EQ(screen.CellAttr(1, 8), 0x17);  // light grey on blue: the snapshot rule
}

TEST(FakePlatform, HangsUpAtTheMomentGiven) {
  // The hang-up ends the whole process, so it has to happen in a child and be judged by exit
  // status and output.
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    Fake().SetTimeOfDay(10, 0, 0);
    StartSessionClock(60);
    Fake().HangUpAt(5);
    PipeWrite("Waiting");
    // Nothing is ever typed, so the wait can end only through the hang-up five seconds into the
    // fake time.
    GetKey();
    std::exit(3);  // not reached: the hang-up ends the session
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "Waiting\r\n");
}

TEST(FakePlatform, HangsUpInTheMiddleOfTheOutput) {
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    // The limit counts bytes: "a", "b" and "c" reach it, and the session ends before the fourth
    // write puts anything out.
    Fake().HangUpAfterOutput(3);
    RawWrite("a");
    RawWrite("b");
    RawWrite("c");
    RawWrite("never");
    std::exit(3);
  });
  EXPECT_EQ(child.status, 0);
  // The line end after "abc" is the closing output of the session, which still goes out after the
  // hang-up.
  EXPECT_EQ(child.output, "abc\r\n");
}

// A hang-up in the fake world ends the door as a board's does, wherever it
// waits or writes: the door's atexit handlers run (its saving), exit 0.
TEST(FakePlatform, AHangUpRunsTheDoorsExitHandlersWhereverItComes) {
  const struct {
    const char* name;
    void (*door)();
  } cases[] = {
      {"a key wait", [] { Fake().HangUpAt(2); GetKey(); }},
      {"a key wait with a time", [] { Fake().HangUpAt(2); WaitKey({.withinMs = 5000}); }},
      {"a key wait with the door's work", [] {
         Fake().HangUpAt(2.5);
         WaitKey({.between = [] { PipeWrite("."); }});
       }},
      {"a line", [] { Fake().HangUpAt(2); GetLine(0, 20, "abc", ""); }},
      {"a delay", [] { Fake().HangUpAt(2); ConsoleDelay(5000); }},
      {"output", [] { Fake().HangUpAfterOutput(5); for (;;) PipeWriteLn("|14more"); }},
      {"a field", [] { Session.emulation = 1; Fake().HangUpAt(2); EditField(FieldOptions{}); }},
      {"a menu", [] {
         Session.emulation = 1;
         Fake().HangUpAt(2);
         // One item is enough, as no key comes and the menu only has to be waiting when the
         // hang-up arrives.
         const MenuItem items[] = {{'A', "a"}};
         LightbarMenu(items, MenuOptions{});
       }},
      {"the door's own work", [] {
         Fake().HangUpAt(2);
         ConsoleDelay(3000);  // the hang-up comes during it
       }},
  };
  for (const auto& c : cases) {
    ChildResult child = RunInChild([&c] {
      UseFakePlatform();
      // An hour is granted so that the caller's time cannot run out first; with none left, a key
      // wait would end for that reason instead.
      StartSessionClock(60);
      // Must be registered before the door runs, because the session ends by exiting from inside
      // c.door(). The handler writes output of its own, which shows that a door can still write
      // while it is being closed.
      std::atexit([] { RawWrite("[saved]"); });
      c.door();
      std::exit(3);  // not reached
    });
    EXPECT_TRUE(child.exited) << c.name;
    EXPECT_EQ(child.status, 0) << c.name;
    // Only the end is compared, since what each door writes before the hang-up differs from case
    // to case.
    EXPECT_TRUE(child.output.ends_with("[saved]")) << c.name << ": " << child.output;
  }
}

TEST(FakePlatform, ActionsRunBetweenTwoWaitsAtTheirMoment) {
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(60);
  std::vector<double> ranAt;
  // Moments are seconds on the fake monotonic clock. The clock stands at exactly 2.5 when the
  // action runs, a number a double holds without rounding, so the plain comparison below is sound.
  Fake().At(2.5, [&ranAt] { ranAt.push_back(Fake().monotonicNs / 1e9); });
  // Another node changes the book while this one waits for a key.
  Fake().memoryFiles["book.txt"] = "Ann\n";
  Fake().At(4, [] { Fake().memoryFiles["book.txt"] += "Bob\n"; });
  // The sysop sets the clock two minutes forward (three would be the
  // caller's inactivity).
  Fake().At(6, [] { Fake().SetTimeOfDay(10, 2, 0); });
  int waits = 0;
  Fake().AtEveryWait([&waits] { ++waits; });
  // The key comes after all the other moments, so every action has run by the time GetKey returns.
  Fake().TypeAt(8, "x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(ranAt, std::vector<double>{2.5});
  std::string book;
  TextFile file;
  // The file is opened only now, so "Bob" can be there only if the action at second 4 ran during
  // the wait.
  ASSERT_TRUE(OpenTextFile(file, "book.txt"));
  EXPECT_EQ(ReadTextLine(file), "Ann");
  EXPECT_EQ(ReadTextLine(file), "Bob");
  CloseTextFile(file);
  EXPECT_EQ(ConsoleTimeOfDay().minute, 2);
  // The clock was set to 10:02:00 at second 6 and the key came at second 8. Setting the time of
  // day does not shift the moments still to come.
  EXPECT_EQ(ConsoleTimeOfDay().second, 2);
  // The session clock goes by the time of day, so the jump costs the caller two of the 60 minutes
  // although only eight seconds were waited.
  EXPECT_EQ(MinutesLeft(), 58);
  // Just more than none, because the number of waits depends on how finely the key wait is sliced.
  EXPECT_GT(waits, 0);
  // An action leaves the list once it has run, so none can fire a second time.
  EXPECT_TRUE(Fake().timedActions.empty());
}

// Unlike a drawn screen, this is a running text: sequences and bells drop out, CR LF becomes one
// line feed, and a cursor move leaves no blanks behind. Backspaces do count, so "typo", a
// rubbed-out letter and "s" give "typs".
TEST(ShownText, IsTheTextTheCallerReads) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\x1b[1;33mYou have \x1b[1;37m0\x1b[1;33m minutes remaining.\r\n", "You have 0 minutes remaining.\n"},
      {"\x1b[2J\x1b[H\x1b[10;5Hat a place", "at a place"},
      {"typo\b \bs", "typs"},
      {"\x1b]0;title\aafter", "after"},
      {"\x1b" "7saved\x1b" "8", "saved"},
      {"\a" "bell and \x1b(" "Bcharset", "bell and charset"},
      {"\xDA\xC4\xBF CP437 stays", "\xDA\xC4\xBF CP437 stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;

  UseFakePlatform();
  Session.emulation = 1;
  // A colour code takes two digits, so "|150" is colour 15 followed by the text "0".
  PipeWriteLn("|14You have |150|14 minutes remaining.");
  // The colour change between "0" and " minutes" splits the phrase in the raw bytes, which is why
  // a search for wording belongs on the shown text.
  EXPECT_EQ(Fake().output.find("0 minutes remaining"), std::string::npos) << "colours between the words";
  EXPECT_NE(Fake().ShownOutput().find("You have 0 minutes remaining."), std::string::npos);

  const ChildResult child = RunInChild([] {
    UseFakePlatform();
    Session.emulation = 1;
    // With no minutes granted the time is up at once, so GetKey itself brings the message without
    // a key or a hang-up.
    StartSessionClock(0);
    GetKey();
  });
  EXPECT_NE(child.shown.find("You have 0 minutes remaining."), std::string::npos) << child.output;
}

TEST(FakePlatform, ResetKitGivesTheKitAsAFreshProcessHasIt) {
  UseFakePlatform();
  // Each value set from here on differs from the fresh one, so a field that the reset forgets is
  // caught below.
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
  // 82 must be gone and 72 still there: a reset that merely emptied the set would pass the first
  // check and fail this one.
  EXPECT_TRUE(allowedExtendedKeys.Contains(72));
  EXPECT_EQ(lastActivity, 0);
  // Both at 0 is the state of a clock that was never started.
  EXPECT_EQ(sessionStartMinute, 0);
  EXPECT_EQ(sessionEndMinute, 0);
}

}  // namespace
