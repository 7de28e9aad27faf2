// The kept screen, boxes and windows: what a closed window puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <doorkit/colortext.h>
#include <doorkit/console.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>
#include <doorkit/window.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Sets up a fresh fake platform with an ANSI caller. The ASSERT_TRUE returns from this helper
// only, so the test that called it goes on even if the kept screen could not be turned on.
void AnsiCaller(bool keep = true) {
  UseFakePlatform();
  Session.emulation = 1;
  if (keep) {
    ASSERT_TRUE(ConsoleKeepScreen(true));
  }
}

// A game board: every row in colours of its own, CP437 blocks among them.
void DrawBoard() {
  // Each of the 20 groups shows four columns, so a row fills all 80 and the next ConsoleGotoXY
  // moves off the last column before anything wraps. Colours and letters shift with row and group,
  // so cells put back in the wrong place show up as a mismatch.
  ClearScreen();
  for (int row = 1; row <= 24; ++row) {
    std::string line;
    for (int i = 0; i < 20; ++i) {
      // Kept below 128 so that the blink bit stays off: row 1, group 5 gives 7 + 15 = 22, hex 16,
      // written as |#16, background 1 and foreground 6.
      const int attr = (row * 7 + i * 3) % 128;
      static const char hex[] = "0123456789ABCDEF";
      line += "|#";
      line += hex[(attr >> 4) & 7];
      line += hex[attr & 15];
      line += i % 3 == 0 ? "\xB1\xDB" : "ab";
      line += static_cast<char>('A' + (row + i) % 26);
      line += ' ';
    }
    ConsoleGotoXY(1, row);
    PipeWriteAdding(line);
  }
  ConsoleGotoXY(10, 12);
  ConsoleAttr = 0x1E;
}

// Every cell of two screens: character and attribute.
void ExpectSameScreen(const CallerScreen& got, const CallerScreen& wanted, const std::string& when) {
  // ASSERT_ leaves at the first difference, which keeps one bad screen from printing up to 1920
  // failures, and it returns from this helper only.
  for (int row = 1; row <= 24; ++row) {
    ASSERT_EQ(got.Row(row), wanted.Row(row)) << when << ", row " << row;
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(got.CellAttr(row, column), wanted.CellAttr(row, column))
          << when << ", row " << row << " column " << column;
  }
}

struct Place {
  int x, y, width, height;
  BoxStyle style;
  std::uint8_t attr;
  const char* text;
};

// The windows cover columns 5 to 34 and rows 3 to 12, columns 20 to 44 and rows 8 to 16, and
// columns 15 to 54 and rows 5 to 8. Columns 20 to 34 of row 8 lie in all three, so closing the
// middle one has to respect a window above and one below.
const Place places[] = {
    {5, 3, 30, 10, BoxStyle::doubled, 0x1F, "|14First |#4Fwindow"},
    {20, 8, 25, 9, BoxStyle::single, 0x2E, "Second, over the first"},
    {15, 5, 40, 4, BoxStyle::ascii, 0x70, "|#07Third, over both"},
};

// The caller owns the window through the pointer, and letting go of it closes the window. Write
// counts from 1 inside the frame, so (2, 1) in the window at 5, 3 lands on column 7, row 4.
std::unique_ptr<Window> Open(const Place& p) {
  auto window = std::make_unique<Window>(WindowOptions{p.x, p.y, p.width, p.height, p.style, p.attr, "Title"});
  window->Write(2, 1, p.text);
  return window;
}

TEST(Window, ClosedInEveryOrderPutsBackWhatTheStillOpenOnesLeaveShowing) {
  // next_permutation reaches all six orders only when it starts from the sorted one.
  std::vector<int> order = {0, 1, 2};
  do {
    // What the screen must show after each close: the board with only the
    // windows still open, opened in turn, each in a world of its own.
    std::vector<CallerScreen> wanted;
    std::vector<bool> open = {true, true, true};
    // For the order 1, 0, 2 the wanted screens show windows 0 and 2, then window 2 alone, then the
    // bare board.
    for (int closing : order) {
      open[closing] = false;
      AnsiCaller();
      DrawBoard();
      // Declared inside the loop, so these windows go while the fake world they were drawn in is
      // still the current one, and after its screen has been stored in wanted.
      std::unique_ptr<Window> still[3];
      for (int i = 0; i < 3; ++i)
        if (open[i]) still[i] = Open(places[i]);
      wanted.push_back(Fake().Screen());
    }

    AnsiCaller();
    DrawBoard();
    const CallerScreen board = Fake().Screen();
    std::unique_ptr<Window> windows[3];
    for (int i = 0; i < 3; ++i) windows[i] = Open(places[i]);
    std::string when = "closing";
    for (std::size_t k = 0; k < order.size(); ++k) {
      windows[order[k]]->Close();
      when += " " + std::to_string(order[k] + 1);
      ExpectSameScreen(Fake().Screen(), wanted[k], when);
    }
    ExpectSameScreen(Fake().Screen(), board, when);
    EXPECT_EQ(Fake().Screen().cursorX, 10) << when;
    EXPECT_EQ(Fake().Screen().cursorY, 12) << when;
    EXPECT_EQ(ConsoleAttr, 0x1E) << when;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Window, DrawsItsBoxAndTextInItsAttribute) {
  AnsiCaller();
  ClearScreen();
  // A width of 12 leaves 10 columns inside the frame, and the title takes a blank on each side:
  // corner, three lines, ' Hi ', three lines, corner.
  Window window({3, 2, 12, 4, BoxStyle::doubled, 0x1F, "Hi"});
  window.Write(1, 1, "|14Gold|#1F: 12345678901");  // cut at the frame
  const CallerScreen screen = Fake().Screen();
  EXPECT_EQ(screen.Row(2), "  \xC9\xCD\xCD\xCD Hi \xCD\xCD\xCD\xBB");
  EXPECT_EQ(screen.Row(3), "  \xBAGold: 1234\xBA");
  EXPECT_EQ(screen.Row(4), "  \xBA          \xBA");
  EXPECT_EQ(screen.Row(5), "  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  // Code |14 changes the foreground alone and keeps the window's blue background, giving 0x1E.
  // Column 9 comes after |#1F, and row 4 was not written to, so it shows the window's own 0x1F.
  EXPECT_EQ(screen.CellAttr(3, 4), 0x1E);
  EXPECT_EQ(screen.CellAttr(3, 9), 0x1F);
  EXPECT_EQ(screen.CellAttr(4, 8), 0x1F);
  EXPECT_EQ(window.InsideWidth(), 10);
}

TEST(Window, WithoutAKeptScreenLeavesItsCellsBlank) {
  AnsiCaller(false);
  ClearScreen();
  PipeWriteAdding("|#4Fxxxxxxxxxx");
  {
    // The end of the scope closes the window. With nothing kept to put back, its six columns turn
    // into blanks in 0x07, and the four x beside it stay.
    Window window({1, 1, 6, 3, BoxStyle::single, 0x1F});
  }
  const CallerScreen screen = Fake().Screen();
  EXPECT_EQ(screen.Row(1), "      xxxx");
  EXPECT_EQ(screen.CellAttr(1, 1), 0x07);
}

TEST(Window, DrawsNothingForAPlainCaller) {
  UseFakePlatform();
  ConsoleKeepScreen(true);
  PipeWrite("abc");
  Fake().ClearOutput();
  Window window({1, 1, 10, 5, BoxStyle::single, 0x1F, "Menu"});
  window.Write(1, 1, "text");
  window.Close();
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(Fake().output, "");
}

TEST(Window, OffTheScreenIsCutAtItsEdges) {
  AnsiCaller();
  DrawBoard();
  const CallerScreen board = Fake().Screen();
  {
    // It would span columns 70 to 89 and rows 20 to 29, so 11 columns and 5 rows of it show.
    // substr(69) begins at column 70: the corner and ten line characters, with no right corner.
    Window window({70, 20, 20, 10, BoxStyle::single, 0x1F});
    EXPECT_EQ(Fake().Screen().Row(20).substr(69), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  }
  ExpectSameScreen(Fake().Screen(), board, "after the window off the edge");
}

TEST(Boxes, InTheFlowForEveryCaller) {
  EXPECT_EQ(BoxTop(10, BoxStyle::ascii), "+--------+");
  EXPECT_EQ(BoxTop(12, BoxStyle::ascii, "|09", "Top|15"), "|09+-- Top|15 |09---+");
  // The text may change colour, so the border colour |09 is sent again before the right edge. '1.
  // Ann' shows 6 characters in the 10 inside, so 4 blanks follow; colour codes take no width.
  EXPECT_EQ(BoxRow("|141. Ann", 12, BoxStyle::ascii, "|09"), "|09||141. Ann    |09|");
  EXPECT_EQ(BoxBottom(4, BoxStyle::single), "\xC0\xC4\xC4\xD9");
  EXPECT_EQ(ShownWidth(BoxTop(30, BoxStyle::doubled, "|01", "|14Top ten")), 30u);
  EXPECT_EQ(ShownWidth(BoxRow("a much longer row than the box can hold", 20, BoxStyle::single)), 20u);

  UseFakePlatform();  // a plain caller
  PipeWriteAddingLn(BoxTop(12, BoxStyle::single, "|09", "Top"));
  PipeWriteAddingLn(BoxRow("|141. Ann", 12, BoxStyle::single, "|09"));
  PipeWriteAddingLn(BoxBottom(12, BoxStyle::single, "|09"));
  // A plain caller gets the frame with the colour codes dropped. The literal is split after \xB3
  // because the digit 1 would otherwise be read as part of the hex escape.
  EXPECT_EQ(Fake().Screen().Text(),
            "\xDA\xC4\xC4 Top \xC4\xC4\xC4\xBF\n\xB3" "1. Ann    \xB3\n"
            "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9\n");
}

// The kept cells are those the caller's screen shows, after any output the
// console follows.
TEST(KeptScreen, HoldsWhatTheCallersScreenShows) {
  const struct {
    const char* name;
    void (*draw)();
  } cases[] = {
      {"text and colours", [] { PipeWriteAdding("|#1Eab|#47cd\xDB"); }},
      {"scrolled", [] {
         for (int i = 0; i < 30; ++i) PipeWriteAddingLn("|#" + std::string(1, static_cast<char>('0' + i % 8)) + "Fline " + std::string(IntToStr(i)));
       }},
      {"erased", [] {
         PipeWriteAdding("|#2Fxxxxxxxxxx");
         ConsoleGotoXY(4, 1);
         ConsoleAttr = 0x40;
         // The waiting 0x40 goes out before the erase, so columns 4 to 80 become blank on red
         // while three x stay on green.
         RawWrite("\x1b[K");
         // 1K erases up to and including the cursor, which stands on column 4 after zzz, so
         // columns 1 to 4 go blank on blue.
         RawWrite("\r\n\x1b[44mzzz\x1b[1K");
       }},
      {"wrapped at the last column", [] {
         ConsoleGotoXY(78, 3);
         RawWrite("\x1b[1;31mABCDE");
       }},
  };
  for (const auto& c : cases) {
    AnsiCaller();
    ClearScreen();
    c.draw();
    const CallerScreen screen = Fake().Screen();
    for (int row = 1; row <= 24; ++row)
      for (int column = 1; column <= 80; ++column) {
        const ConsoleCell cell = ConsoleCellAt(column, row);
        ASSERT_TRUE(cell.known) << c.name;
        // Row leaves off trailing blanks, so a column past its end counts as a space. On a space
        // only the background can be seen, hence the 0x70 mask below.
        const char shown = column <= static_cast<int>(screen.Row(row).size()) ? screen.Row(row)[column - 1] : ' ';
        ASSERT_EQ(static_cast<char>(cell.character), shown) << c.name << " at " << column << "," << row;
        if (shown != ' ')
          ASSERT_EQ(cell.attr, screen.CellAttr(row, column)) << c.name << " at " << column << "," << row;
        else
          ASSERT_EQ(cell.attr & 0x70, screen.CellAttr(row, column) & 0x70) << c.name << " at " << column << "," << row;
      }
  }
}

TEST(KeptScreen, KnowsNothingBeforeAClearOrAfterOutputItCannotFollow) {
  AnsiCaller();
  EXPECT_FALSE(ConsoleCellAt(1, 1).known);
  // Without a clear, only cells written since are known: a and b settle columns 1 and 2, while
  // column 3 may hold anything.
  RawWrite("ab");
  EXPECT_TRUE(ConsoleCellAt(1, 1).known);
  EXPECT_FALSE(ConsoleCellAt(3, 1).known);
  ClearScreen();
  EXPECT_TRUE(ConsoleCellAt(80, 24).known);
  RawWrite("\x1b[2L");  // lines inserted: not followed
  EXPECT_FALSE(ConsoleCellAt(1, 1).known);
  EXPECT_FALSE(ConsoleCellAt(0, 1).known);
  ConsoleKeepScreen(false);
  EXPECT_FALSE(ConsoleScreenKept());
  EXPECT_FALSE(ConsoleCellAt(1, 1).known);
}

TEST(KeptScreen, FollowsANewWindowSize) {
  AnsiCaller();
  ClearScreen();
  RawWrite("ab");
  // A window that grew keeps what it showed; the new cells are unknown.
  Fake().columns = 100;
  Fake().rows = 30;
  RawWrite("x");
  EXPECT_EQ(ConsoleCellAt(1, 1).character, 'a');
  EXPECT_TRUE(ConsoleCellAt(1, 1).known);
  EXPECT_EQ(ConsoleCellAt(3, 1).character, 'x');
  EXPECT_TRUE(ConsoleCellAt(80, 24).known);
  EXPECT_FALSE(ConsoleCellAt(81, 1).known);
  EXPECT_FALSE(ConsoleCellAt(100, 30).known);
  ClearScreen();
  EXPECT_TRUE(ConsoleCellAt(100, 30).known);
  // A window that lost rows may have moved them, and the cursor with them
  // (terminals differ): none is known until the next clear, whatever is
  // written.
  Fake().rows = 25;
  RawWrite("y");
  EXPECT_FALSE(ConsoleCellAt(1, 1).known);
  EXPECT_FALSE(ConsoleCellAt(2, 1).known);
  // Narrower, as tall: the cells that still fit stay.
  ClearScreen();
  RawWrite("z");
  Fake().columns = 50;
  RawWrite("w");
  EXPECT_EQ(ConsoleCellAt(1, 1).character, 'z');
  EXPECT_TRUE(ConsoleCellAt(50, 25).known);
  EXPECT_FALSE(ConsoleCellAt(51, 1).known);
}

TEST(KeptScreen, KeepsTheCellsADoorCanAddressWhateverSizeTheTerminalReports) {
  AnsiCaller();
  // Cells are kept for at most 255 columns and 255 rows, while the reported width is still the
  // terminal's own.
  for (const int size : {20000, 65535}) {
    Fake().columns = size;
    Fake().rows = size;
    ClearScreen();
    EXPECT_EQ(ConsoleScreenWidth(), size);
    EXPECT_TRUE(ConsoleCellAt(255, 255).known) << size;
    EXPECT_FALSE(ConsoleCellAt(256, 1).known) << size;
    EXPECT_FALSE(ConsoleCellAt(1, 256).known) << size;
    ConsoleGotoXY(1, 255);
    RawWrite("last");
    // Row 255 scrolls up into row 254 only when the screen's own bottom
    // row is reached; here it is far below: the text stays.
    EXPECT_EQ(ConsoleCellAt(1, 255).character, 'l');
    ConsoleGotoXY(1, size);
    RawWrite("\n");  // the screen scrolls: row 255 takes row 256, never kept
    EXPECT_EQ(ConsoleCellAt(1, 254).character, 'l');
    EXPECT_FALSE(ConsoleCellAt(1, 255).known);
  }
}

}  // namespace
