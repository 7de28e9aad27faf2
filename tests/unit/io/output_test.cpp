// Raw and pipe output, colours, cursor and the line counter.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/testing.h>
#include <doorkit/output.h>
#include <doorkit/session.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The terminal already shows `attr`, and Session.lineCount is `lines`.
void StartWith(int emulation, std::uint8_t attr, std::uint8_t lines = 1) {
  UseFakePlatform();
  Session.emulation = static_cast<std::uint8_t>(emulation);
  ConsoleAttr = attr;
  // A changed attribute goes out with the next write, even an empty one. Sending it here and then
  // clearing the output keeps its sequence out of what the tests compare.
  ConsoleWrite("");
  Session.lineCount = lines;
  Fake().ClearOutput();
}

const std::string yellow = "\x1b[1;33m";
// The 0 resets the background along with everything else, so a background sequence has to follow a
// foreground one, even when the background stays as it was.
const std::string grey = "\x1b[0;37m";
const std::string black = "\x1b[40m";
const std::string blue = "\x1b[44m";

struct PipeCase {
  const char* name;
  int emulation;
  std::uint8_t startAttr;
  std::string text;
  std::string sent;
  // The foreground is in the low four bits and the background in the three above: 23 is 0x17, grey
  // on blue.
  int endAttr;
  int lineCount;  // from 5
};

TEST(PipeWrite, ActsOnItsCodes) {
  // The codes of one call each change one half of the attribute that was in force when the call
  // began. From 7, "|14" gives yellow on black, and "|17" then puts blue behind the old grey: 7 +
  // 16 = 23. From 0x1E, "|04" gives 0x14 and "|20" gives 0x4E, not 0x44.
  const PipeCase cases[] = {
      {"empty", 1, 7, "", "", 7, 5},
      {"plain text", 1, 7, "abc", "abc", 7, 5},
      {"foreground", 1, 7, "|14A", yellow + black + "A", 14, 5},
      {"foreground, then background: the snapshot", 1, 7, "|14|17A",
       yellow + black + grey + blue + "A", 23, 5},
      {"the same for a plain-text caller", 0, 7, "|14|17A", "A", 7, 5},
      {"emulation 2 is plain text", 2, 7, "|14A", "A", 7, 5},
      {"a bar alone", 1, 7, "|", "|", 7, 5},
      {"a bar at the end", 1, 7, "a|", "a|", 7, 5},
      {"a bar and one byte", 1, 7, "|1", "|1", 7, 5},
      {"a code that ends the text", 1, 7, "ab|14", "ab" + yellow + black, 14, 5},
      {"two letters are no code", 1, 7, "|XY", "|XY", 7, 5},
      {"24 is no code", 1, 7, "|24", "|24", 7, 5},
      {"a digit and a blank", 1, 7, "|1 x", "|1 x", 7, 5},
      {"cl in small letters", 1, 7, "|cl", "|cl", 7, 5},
      {"two bars", 1, 7, "||14", "|" + yellow + black, 14, 5},
      {"a bar in a pair that is no code", 1, 7, "|1|14x", "|1" + yellow + black + "x", 14, 5},
      {"background 0", 1, 7, "|16", grey + black, 7, 5},
      {"background 7", 1, 7, "|23", grey + "\x1b[47m", 0x77, 5},
      {"dark grey on the background in force", 1, 0x1E, "|08", "\x1b[1;30m" + blue, 0x18, 5},
      {"codes of one call do not add up", 1, 0x1E, "|04|20x",
       "\x1b[0;31m" + blue + yellow + "\x1b[41m" + "x", 0x4E, 5},
      {"clear", 1, 7, "ab|CLc", "ab\x1b[2J\x1b[Hc", 7, 1},
      {"clear for a plain-text caller", 0, 7, "|CL", "\x1b[2J\x1b[H", 7, 1},
      {"line end", 1, 7, "a|CRb", "a\r\nb", 7, 6},
      {"line end for a plain-text caller", 0, 7, "|CR|CR", "\r\n\r\n", 7, 7},
  };
  for (const PipeCase& c : cases) {
    StartWith(c.emulation, c.startAttr, 5);
    PipeWrite(c.text);
    EXPECT_EQ(Fake().output, c.sent) << c.name;
    EXPECT_EQ(ConsoleAttr, c.endAttr) << c.name;
    // From 5, a clear starts the count again at 1 and each "|CR" adds one; other codes leave it
    // alone.
    EXPECT_EQ(Session.lineCount, c.lineCount) << c.name;
  }
}

TEST(PipeWrite, CodesOfTwoCallsAddUp) {
  StartWith(1, 0x1E);
  PipeWrite("|04");
  PipeWrite("|20");
  // The second call starts from the 0x14 that the first one left, so both changes stay. In a
  // single call the result would be 0x4E.
  EXPECT_EQ(ConsoleAttr, 0x44);
}

TEST(PipeWrite, WritesEachOrdinaryByteByItself) {
  StartWith(1, 7);
  PipeWrite("ab|14c|");
  // A colour code gives two writes, the foreground and then the background. The last bar has no
  // pair after it and goes out as text.
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"a", "b", yellow, black, "c", "|"}));
}

TEST(PipeWrite, ASequenceInTheTextReachesTheConsoleByteByByte) {
  StartWith(1, 7);
  PipeWrite("\x1b[1;32mok");
  // Seven bytes of the sequence and two letters. The console still puts the pieces together: the
  // attribute becomes 10, bright green, and only the two letters move the cursor.
  EXPECT_EQ(Fake().writes.size(), 9u);
  EXPECT_EQ(ConsoleAttr, 10);
  EXPECT_EQ(ConsoleWhereX(), 3);
}

struct LineCase {
  const char* name;
  std::string text;
  std::string sent;
  int lineCount;
};

TEST(LineWriters, AddALineEndCutAt255BytesToAShortTextOnly) {
  // The limit applies to text and line end together, and only while the text itself fits in 255
  // bytes: 254 + 2 is one too many, so the LF is lost, and at 255 both are. The line is counted
  // even then.
  const LineCase cases[] = {
      {"text", "abc", "abc\r\n", 2},
      {"253 bytes", std::string(253, 'a'), std::string(253, 'a') + "\r\n", 2},
      {"254 bytes get the CR only", std::string(254, 'a'), std::string(254, 'a') + "\r", 2},
      {"255 bytes get no line end", std::string(255, 'a'), std::string(255, 'a'), 2},
      {"256 bytes are written whole, then the line end", std::string(256, 'a'),
       std::string(256, 'a') + "\r\n", 2},
      {"and 3000 bytes", std::string(3000, 'a'), std::string(3000, 'a') + "\r\n", 2},
  };
  // Both writers have to pass the same cases, so they are called through one table of function
  // pointers.
  const struct {
    const char* name;
    void (*write)(std::string_view);
  } writers[] = {{"PipeWriteLn", PipeWriteLn}, {"RawWriteLn", RawWriteLn}};
  for (const auto& writer : writers) {
    for (const LineCase& c : cases) {
      StartWith(1, 7);
      writer.write(c.text);
      EXPECT_EQ(Fake().output, c.sent) << writer.name << ": " << c.name;
      EXPECT_EQ(Session.lineCount, c.lineCount) << writer.name << ": " << c.name;
    }
  }
}

// A row of 78 columns, each of its own colour: 312 bytes of pipe text.
std::string ColouredRow() {
  std::string row;
  for (int i = 0; i < 78; ++i) {
    // Runs from 1 to 15 and begins again, leaving out 0, which would be black on black. Column 10,
    // where i is 9, becomes "|10J".
    const int colour = 1 + i % 15;
    row += '|';
    row += static_cast<char>('0' + colour / 10);
    row += static_cast<char>('0' + colour % 10);
    row += static_cast<char>('A' + i % 26);
  }
  return row;
}

TEST(Writers, TakeTextsOfAnyLengthWhole) {
  const std::string row = ColouredRow();
  ASSERT_EQ(row.size(), 312u);
  std::string shown;
  for (int i = 0; i < 78; ++i) shown += static_cast<char>('A' + i % 26);
  const struct {
    const char* name;
    void (*write)();
    int cursorX, cursorY, lines;
  } cases[] = {
      {"PipeWrite", [] { PipeWrite(ColouredRow()); }, 79, 1, 1},
      {"PipeWriteLn", [] { PipeWriteLn(ColouredRow()); }, 1, 2, 2},
      {"RawWrite", [] {
         std::string text;
         for (int i = 0; i < 78; ++i) {
           const int colour = 1 + i % 15;
           text += colour < 8 ? "\x1b[0;3" : "\x1b[1;3";
           // ANSI numbers the colours in another order, with red and blue changed places: colour 1
           // is sent as 4, and colour 4 as 1. Colours from 8 up use the same digit with the bold
           // prefix chosen above.
           text += "04261537"[colour % 8];
           text += "m";
           text += static_cast<char>('A' + i % 26);
         }
         RawWrite(text);
       }, 79, 1, 1},
      {"StatusWrite", [] { StatusWrite(1, 1, std::string(300, 'S'), 0x1E); }, 1, 3, 1},
  };
  for (const auto& c : cases) {
    StartWith(1, 7);
    ConsoleGotoXY(1, 1);
    // The status text fills rows 1 to 3 and 60 columns of row 4, so it runs over this position.
    // The cursor still has to come back to it.
    if (std::string(c.name) == "StatusWrite") ConsoleGotoXY(1, 3);
    c.write();
    const CallerScreen screen = Fake().Screen();
    if (std::string(c.name) == "StatusWrite") {
      EXPECT_EQ(screen.Row(1), std::string(80, 'S'));
      EXPECT_EQ(screen.Row(4), std::string(60, 'S')) << "300 bytes, 3 rows and 60 columns";
      EXPECT_EQ(screen.CellAttr(4, 60), 0x1E);
      EXPECT_EQ(ConsoleAttr, 7);
    } else {
      EXPECT_EQ(screen.Row(1), shown) << c.name;
      for (int i = 0; i < 78; ++i)
        ASSERT_EQ(screen.CellAttr(1, i + 1), 1 + i % 15) << c.name << ", column " << i + 1;
      // The last column has i = 77, and 77 % 15 is 2, so colour 3 stays in force after the row.
      EXPECT_EQ(ConsoleAttr, 1 + 77 % 15) << c.name;
    }
    EXPECT_EQ(screen.cursorX, c.cursorX) << c.name;
    EXPECT_EQ(screen.cursorY, c.cursorY) << c.name;
    EXPECT_EQ(Session.lineCount, c.lines) << c.name;
  }
}


TEST(PipeWriteLn, ReadsItsCodesBeforeTheLineEnd) {
  const LineCase cases[] = {
      {"a bar at the end takes the line end as its pair", "ab|", "ab|\r\n", 2},
      {"a bar and a digit before the line end", "ab|1", "ab|1\r\n", 2},
      {"a line end code of its own", "|CRx", "\r\nx\r\n", 3},
  };
  for (const LineCase& c : cases) {
    StartWith(1, 7);
    PipeWriteLn(c.text);
    EXPECT_EQ(Fake().output, c.sent) << c.name;
    // A "|CR" in the text counts besides the line end that is added, so "|CRx" takes the count
    // from 1 to 3.
    EXPECT_EQ(Session.lineCount, c.lineCount) << c.name;
  }
}

TEST(RawWrite, WritesBytesAsTheyAreInOneWrite) {
  // Even with emulation 0 the escape sequence goes out unchanged and the console follows it to
  // attribute 12, bright red. "|14" is plain text here.
  StartWith(0, 7);
  RawWrite("|14\x1b[1;31mx");
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"|14\x1b[1;31mx"}));
  EXPECT_EQ(ConsoleAttr, 12);
  EXPECT_EQ(Session.lineCount, 1);
}

TEST(RawWriteLn, WritesTheTextAndItsLineEndInOneWriteWithoutReadingCodes) {
  StartWith(1, 7);
  RawWriteLn("|CR");
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"|CR\r\n"}));
  EXPECT_EQ(Session.lineCount, 2);
}

TEST(LineCount, WrapsFrom255To0) {
  StartWith(1, 7, 255);
  RawWriteLn("");
  // The count is one byte, so 255 + 1 comes round to 0, and the next line makes it 1.
  EXPECT_EQ(Session.lineCount, 0);
  PipeWriteLn("");
  EXPECT_EQ(Session.lineCount, 1);
}

TEST(LineCount, LineEndsInsideTextDoNotCount) {
  // Starting at 3 shows up both a line counted by mistake and a reset to 1.
  StartWith(1, 7, 3);
  RawWrite("a\r\nb\r\n");
  PipeWrite("c\r\n");
  StatusWrite(1, 1, "d\r\n", 7);
  EraseBack(2);
  SetColor(1, 2);
  MoveCursor(3, 3);
  ClearToEol();
  EXPECT_EQ(Session.lineCount, 3);
}

TEST(ClearScreen, ClearsForEveryCallerAndStartsTheCount) {
  // Clearing is sent to plain-text callers too, unlike colours and cursor moves.
  for (int emulation : {0, 1}) {
    StartWith(emulation, 7, 17);
    ClearScreen();
    EXPECT_EQ(Fake().output, "\x1b[2J\x1b[H");
    EXPECT_EQ(Session.lineCount, 1);
  }
}

TEST(SetColor, SendsTheHalvesThatAreInRange) {
  struct Case {
    int emulation;
    std::uint8_t fg, bg;
    std::vector<std::string> writes;
  };
  // Each half is tested by itself: a foreground of 16 or more, or a background of 8 or more, is
  // left out while the other half is still sent. A plain-text caller gets neither.
  const Case cases[] = {
      {1, 16, 3, {"\x1b[46m"}},
      {1, 3, 8, {"\x1b[0;36m"}},
      {1, 15, 7, {"\x1b[1;37m", "\x1b[47m"}},
      {1, 0, 0, {"\x1b[0;30m", "\x1b[40m"}},
      {1, 200, 200, {}},
      {0, 5, 2, {}},
  };
  for (const Case& c : cases) {
    StartWith(c.emulation, 7);
    SetColor(c.fg, c.bg);
    EXPECT_EQ(Fake().writes, c.writes) << int(c.fg) << "," << int(c.bg);
  }
}

TEST(SetColor, LeavesTheConsoleAttributeAtTheColoursSent) {
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      // The start is yellow on red, so for most pairs both halves have to change before the check
      // can pass.
      StartWith(1, 0x4E);
      SetColor(static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg));
      // The mask leaves out the top bit and keeps the foreground and background: 14 on 1 gives 14
      // + 16 = 30.
      EXPECT_EQ(ConsoleAttr & 0x7F, fg + 16 * bg);
    }
}

TEST(MoveCursor, SendsRowThenColumnInOneWrite) {
  StartWith(1, 7);
  MoveCursor(10, 5);
  // The arguments are column and row, while the sequence has the row first.
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"\x1b[5;10H"}));
  EXPECT_EQ(ConsoleWhereX(), 10);
  EXPECT_EQ(ConsoleWhereY(), 5);
  MoveCursor(0, 0);
  // Zeros are passed on as given, not raised to 1.
  EXPECT_EQ(Fake().writes.back(), "\x1b[0;0H");
  StartWith(0, 7);
  MoveCursor(10, 5);
  ClearToEol();
  EXPECT_EQ(Fake().output, "");
}

TEST(ClearToEol, ForAnsiCallers) {
  StartWith(1, 7);
  ClearToEol();
  EXPECT_EQ(Fake().output, "\x1b[K");
}

TEST(EraseBack, BlanksLeftOfTheCursor) {
  StartWith(0, 7);
  RawWrite("abcd");
  // Drops the write of "abcd", so that the list holds only what EraseBack sends.
  Fake().writes.clear();
  EraseBack(0);
  EXPECT_TRUE(Fake().writes.empty());
  EraseBack(3);
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"\b \b", "\b \b", "\b \b"}));
  // The four letters left the cursor in column 5, and three steps back make 2.
  EXPECT_EQ(ConsoleWhereX(), 2);
}

TEST(StatusWrite, WritesInItsAttributeAndPutsTheCursorAndTheAttributeBack) {
  struct Case {
    const char* name;
    std::uint8_t emulation;
    std::uint8_t x, y;  // where the status goes; the cursor stands at 10, 5
    std::uint8_t attr;
    std::string sent;
  };
  // The position and the return are sent even with emulation 0. An attribute sequence appears only
  // where the status attribute differs from the 7 in force, and none follows the text to undo it.
  const Case cases[] = {
      {"at the top left, white on blue", 0, 1, 1, 0x1F, "\x1b[1;1H\x1b[0;1;44mStatus\x1b[5;10H"},
      // ConsoleGotoXY ignores it, so the text goes where the cursor is.
      {"at a position off the screen", 1, 0, 0, 7, "Status\x1b[5;10H"},
      {"on a row below the screen's last", 1, 1, 25, 7, "Status\x1b[5;10H"},
  };
  for (const Case& c : cases) {
    StartWith(c.emulation, 7);
    ConsoleGotoXY(10, 5);
    // Throws away the sequence of the move to 10, 5, so that the comparison begins with
    // StatusWrite.
    Fake().TakeOutput();
    StatusWrite(c.x, c.y, "Status", c.attr);
    EXPECT_EQ(Fake().TakeOutput(), c.sent) << c.name;
    EXPECT_EQ(ConsoleWhereX(), 10) << c.name;
    EXPECT_EQ(ConsoleWhereY(), 5) << c.name;
    EXPECT_EQ(ConsoleAttr, 7) << c.name;
  }
}

TEST(StatusWrite, TheSavedAttributeGoesOutWithTheNextText) {
  StartWith(0, 7);
  StatusWrite(1, 1, "Status", 0x1F);
  Fake().TakeOutput();
  RawWrite("x");
  // The console's attribute is back at 7 right after the status, but the terminal is told only
  // now, just before the 'x'.
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[0mx");
}


TEST(IntToStr, TakesEveryWholeNumberUpTo64Bits) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToStr(5000000000L), "5000000000");
  // The smallest value has no positive counterpart in 64 bits, so it cannot be handled by negating
  // it and printing the digits.
  EXPECT_EQ(IntToStr(static_cast<long long>(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  // Passed through a signed type, this value would come out as -1.
  EXPECT_EQ(IntToStr(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(IntToStr(std::size_t{42}), "42");
  EXPECT_EQ(IntToStr(static_cast<short>(-7)), "-7");
  EXPECT_EQ(IntToStr(250u), "250");
  const std::uint8_t byte = 200;
  // A uint8_t is a character type, so it has to be widened to a number, or it would give the
  // character with that code.
  EXPECT_EQ(IntToStr(byte), "200");
}

TEST(IntToStr, GivesTheDecimalDigits) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(42), "42");
  EXPECT_EQ(IntToStr(INT32_MAX), "2147483647");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

}  // namespace
