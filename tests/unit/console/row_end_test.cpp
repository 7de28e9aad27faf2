// The end of a row on the two kinds of terminal callers use: xterm's kin,
// which wait for the next byte to wrap, and SyncTERM's CTerm, which wraps
// at once. Every screen the kit draws is drawn for each, with the kit
// knowing the terminal or not, and compared with the same expected rows;
// the kit's cursor is compared with the terminal's.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <doorkit/console.h>
#include <doorkit/display.h>
#include <doorkit/field.h>
#include <doorkit/input.h>
#include <doorkit/menu.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>
#include <doorkit/window.h>

#include "scripted_caller.h"
#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

using Kind = CallerTerminal::Kind;

struct Caller {
  const char* name;
  Terminal terminal;  // what the caller's terminal is
  Kind known;         // what the kit has been told of it
};
const Caller xtermUnknown{"xterm, not known", Terminal::xterm, Kind::unknown};
const Caller xtermKnown{"xterm, known as another terminal", Terminal::xterm, Kind::other};
const Caller ctermKnown{"CTerm, known", Terminal::cterm, Kind::cterm};
const Caller ctermUnknown{"CTerm, not known", Terminal::cterm, Kind::unknown};
const Caller everyCaller[] = {xtermUnknown, xtermKnown, ctermKnown, ctermUnknown};

// A full row's line end leaves a blank row: CTerm, where the kit may not
// turn its last-column flag on.
bool BlankRowAfterFullRow(const Caller& caller) {
  return caller.terminal == Terminal::cterm && caller.known != Kind::cterm;
}

void Start(const Caller& caller) {
  ScriptedCaller(1);
  Fake().terminal = caller.terminal;
  if (caller.known != Kind::unknown) ConsoleSetTerminal({caller.known, 1, 332});
}

std::string Row(int n) { return "row " + std::to_string(n); }

// Every row of the screen written with its number.
void FillScreen() {
  for (int y = 1; y <= 24; ++y) {
    MoveCursor(1, static_cast<std::uint8_t>(y));
    RawWrite(Row(y));
  }
}

// The kit's idea of the cursor is the terminal's. Where CTerm is not
// known, the kit's cursor in the last column with its wrap to come is the
// start of CTerm's next row.
void ExpectSameCursor(const Caller& caller, const char* name) {
  const CallerScreen screen = Fake().Screen();
  int x = ConsoleWhereX(), y = ConsoleWhereY();
  if (BlankRowAfterFullRow(caller) && x == 80 && y < 24) x = 1, ++y;
  EXPECT_EQ(x, screen.cursorX) << caller.name << ": " << name;
  EXPECT_EQ(y, screen.cursorY) << caller.name << ": " << name;
}

// Only CTerm, once known, is sent its last-column flag; it is on for the
// whole session.
TEST(RowEnd, OnlyAKnownCTermIsSentItsLastColumnFlag) {
  for (const Caller& caller : everyCaller) {
    Start(caller);
    RawWriteLn(std::string(80, 'a'));
    const bool cterm = caller.known == Kind::cterm;
    EXPECT_EQ(Fake().output.find("\x1b[=") != std::string::npos, cterm) << caller.name;
    EXPECT_EQ(Fake().output.find("\x1b[=4h") == 0, cterm) << caller.name;
    EXPECT_EQ(ConsoleTerminal().kind, caller.known) << caller.name;
  }
}

// A full row and its line end, from every writer: the next text on the
// next row. CTerm not known keeps the bytes every other terminal is sent,
// and shows the blank row its wrap makes.
TEST(RowEnd, AFullRowAndItsLineEndLeaveNoBlankRow) {
  const std::string full(80, 'x');
  const std::pair<const char*, std::function<void()>> writers[] = {
      {"PipeWriteLn", [&] { PipeWriteLn(full); }},
      {"RawWriteLn", [&] { RawWriteLn(full); }},
      {"ConsoleWriteLine", [&] { ConsoleWriteLine(full); }},
      {"TextWriteLn", [&] { TextWriteLn(full); }},
  };
  for (const Caller& caller : everyCaller) {
    for (const auto& [name, write] : writers) {
      Start(caller);
      write();
      RawWrite("next");
      const CallerScreen screen = Fake().Screen();
      EXPECT_EQ(screen.Row(1), full) << caller.name << ": " << name;
      const int next = BlankRowAfterFullRow(caller) ? 3 : 2;
      EXPECT_EQ(screen.Row(next), "next") << caller.name << ": " << name;
      if (!BlankRowAfterFullRow(caller)) ExpectSameCursor(caller, name);
    }
  }
}

// The kit's own drawing in the bottom-right cell never scrolls the screen,
// on any terminal, known or not; the cursor comes back where it was, with
// the wrap still to come after a full row.
TEST(RowEnd, TheBottomRightCellScrollsNothing) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::map<int, std::string> rows;  // rows that show something new
    bool waits = false;  // a block: the screen as it waits for a key
  };
  const std::string status(80, 's');
  const std::string left = std::string(64, ' ');
  const Case cases[] = {
      {"a status row across the bottom", [&] { StatusWrite(1, 24, status, 0x1F); }, {{24, status}}},
      {"a status text ending in the corner", [] { StatusWrite(71, 24, "0123456789", 0x1F); },
       {{24, Row(24) + left + "0123456789"}}},
      {"a box in the corner",
       [] { DrawBox({.x = 71, .y = 22, .width = 10, .height = 3}); },
       {{22, Row(22) + left + "\xDA" + std::string(8, '\xC4') + "\xBF"},
        {23, Row(23) + left + "\xB3" + std::string(8, ' ') + "\xB3"},
        {24, Row(24) + left + "\xC0" + std::string(8, '\xC4') + "\xD9"}}},
      {"a lightbar menu in the corner",
       [] {
         const MenuItem items[] = {{'A', "Attack"}, {'R', "Run"}};
         Fake().TypeAt(1, "\r");
         LightbarMenu(items, {.x = 71, .y = 23, .width = 10, .initial = 1});
       },
       {{23, Row(23) + left + "Attack"}, {24, Row(24) + left + "Run"}},
       true},
  };
  for (const Caller& caller : everyCaller) {
    for (const Case& c : cases) {
      Start(caller);
      FillScreen();
      MoveCursor(1, 10);
      RawWrite(std::string(80, 'w'));  // the cursor at a full row's end
      CallerScreen waiting;
      bool waited = false;
      Fake().AtEveryWait([&] {
        if (!waited) waiting = Fake().Screen();
        waited = true;
      });
      c.draw();
      RawWrite("next");
      const CallerScreen screen = c.waits ? waiting : Fake().Screen();
      for (int y = 1; y <= 24; ++y) {
        std::string expected = c.rows.contains(y) ? c.rows.at(y) : Row(y);
        if (y == 10) expected = std::string(80, 'w');
        if (y == 11 && !c.waits) expected = "next" + Row(11).substr(4);
        EXPECT_EQ(screen.Row(y), expected) << caller.name << ": " << c.name << ", row " << y;
      }
      if (!c.waits) ExpectSameCursor(caller, c.name);
    }
  }
}

// A window in the corner covers its cells and puts each back where it was.
TEST(RowEnd, AWindowInTheCornerClosesExactly) {
  for (const Caller& caller : everyCaller) {
    Start(caller);
    ConsoleKeepScreen(true);
    FillScreen();
    MoveCursor(1, 5);
    RawWrite(std::string(80, 'w'));
    const CallerScreen before = Fake().Screen();
    {
      Window window({.x = 41, .y = 15, .width = 40, .height = 10, .title = "Corner"});
      window.Write(1, 1, "inside");
      EXPECT_EQ(Fake().Screen().Row(1), Row(1)) << caller.name;
      EXPECT_EQ(Fake().Screen().Row(24).substr(40), "\xC0" + std::string(38, '\xC4') + "\xD9") << caller.name;
    }
    const CallerScreen after = Fake().Screen();
    EXPECT_EQ(after.Text(), before.Text()) << caller.name;
    ExpectSameCursor(caller, "the window");
    RawWrite("next");
    EXPECT_EQ(Fake().Screen().Row(6), "next" + Row(6).substr(4)) << caller.name;
  }
}

// A field and a line read that end in the last column: typed to the end,
// a Backspace and a letter show what was read, and the next line starts
// on the next row.
TEST(RowEnd, FieldsAndLinesEndingInTheLastColumn) {
  const std::string allowed = "abcdefghijk";
  for (const Caller& caller : everyCaller) {
    Start(caller);
    TypeKeys({"abcdefghij", "\b", "k", "\r"});
    const FieldResult field = EditField({.x = 71, .y = 5, .width = 10, .maxLength = 10});
    EXPECT_EQ(field.value, "abcdefghik") << caller.name;
    EXPECT_EQ(Fake().Screen().Row(5), std::string(70, ' ') + "abcdefghik") << caller.name;

    Start(caller);
    MoveCursor(71, 5);
    Fake().Type("abcdefghij");
    Fake().Type("\b");
    Fake().Type("k\r");
    EXPECT_EQ(GetLine(0, 10, allowed, {}), "abcdefghik") << caller.name;
    RawWrite("next");
    const CallerScreen screen = Fake().Screen();
    EXPECT_EQ(screen.Row(5), std::string(70, ' ') + "abcdefghik") << caller.name;
    // The line end after a full row: CTerm not known shows a blank row.
    EXPECT_EQ(screen.Row(BlankRowAfterFullRow(caller) ? 7 : 6), "next") << caller.name;
  }
}

// The pager stops before a row scrolls away: every row of the first page
// is on the screen at the first prompt, however wide the lines.
TEST(RowEnd, ThePagerLetsNoRowScrollAway) {
  struct Case {
    const char* name;
    int width;       // of each line, ended by CR LF
    int firstLines;  // the file's lines on the first page
  };
  const Case cases[] = {
      {"lines narrower than the screen", 79, 23},
      {"full rows with their line ends", 80, 23},
      {"lines wider than the screen", 120, 11},
  };
  static CallerScreen atPrompt;
  for (const Caller& caller : {xtermUnknown, xtermKnown, ctermKnown}) {
    for (const Case& c : cases) {
      Start(caller);
      TempDir dir;
      std::string art;
      for (int n = 1; n <= 60; ++n) {
        std::string line = std::to_string(n);
        line += std::string(static_cast<std::size_t>(c.width) - line.size(), '.');
        art += line + "\r\n";
      }
      dir.Write("page.asc", art);
      Session.onPagePrompt = [] {
        atPrompt = Fake().Screen();
        return std::uint8_t{2};
      };
      DisplayFile(dir.Path("page"), true);
      const std::string first = atPrompt.Row(1);
      EXPECT_TRUE(first.starts_with("1.")) << caller.name << ": " << c.name << "\n" << atPrompt.Text();
      // The page's last line, and nothing of the next.
      const std::string text = atPrompt.Text();
      const std::string last = std::to_string(c.firstLines) + ".";
      const std::string next = "\n" + std::to_string(c.firstLines + 1) + ".";
      EXPECT_NE(text.find("\n" + last), std::string::npos) << caller.name << ": " << c.name << "\n" << text;
      EXPECT_EQ(text.find(next), std::string::npos) << caller.name << ": " << c.name << "\n" << text;
    }
  }
}

}  // namespace
