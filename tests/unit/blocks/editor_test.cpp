// The message editor: keys and the lines they make, word wrap, joining,
// the limits of width and lines, save and abort, a plain caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/editor.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The byte sequences an ANSI terminal sends for these keys. TypeKeys hands them over as they would
// come down the line, so the editor has to decode them itself.
const std::string Left = "\x1b[D", Up = "\x1b[A", Down = "\x1b[B", Home = "\x1b[H", End = "\x1b[F";
// Save is the single byte Ctrl-Z; in these tests it ends the editor as accepted, while Escape
// cancels.
const std::string Delete = "\x1b[3~", Save = "\x1a";

// Each case compares one string twice: with the value returned and with the rows left on the
// screen, so text and drawing cannot drift apart unnoticed.
TEST(EditMessage, KeysMakeTheLines) {
  struct Case {
    const char* name;
    EditorOptions options;
    std::vector<std::string> keys;
    std::string text;
  };
  // Three rows of ten columns, at rows 2 to 4. In the case of four letters the third Enter finds
  // no row left and is dropped, so "d" lands behind "c" and the last line is "cd".
  const EditorOptions small{.x = 1, .y = 2, .width = 10, .height = 3};
  const Case cases[] = {
      {"typed and saved", small, {"hello", Save}, "hello\n"},
      {"Enter breaks the line", small, {"ab", "\r", "cd", Save}, "ab\ncd\n"},
      {"a word past the width moves on", small, {"the quick brown", Save}, "the quick\nbrown\n"},
      {"a word longer than the width is cut", small, {"abcdefghijkl", Save}, "abcdefghij\nkl\n"},
      {"no more lines than allowed", small, {"a\rb\rc\rd", Save}, "a\nb\ncd\n"},
      {"Backspace at a line's start joins it", small, {"ab\rcd", Home, "\b", Save}, "abcd\n"},
      {"Delete at a line's end joins the next", small, {"ab\rcd", Up, End, Delete, Save}, "abcd\n"},
      {"Up and Down keep the column within the line", small, {"abcd\rx", Up, "Z", Save}, "aZbcd\nx\n"},
      {"typing inside a line moves the rest", small, {"acd", Left, Left, "b", Save}, "abcd\n"},
      {"empty lines at the end are left out", small, {"a\r\r", Save}, "a\n"},
      {"the initial text", {.x = 1, .y = 2, .width = 10, .height = 3, .initial = "one\ntwo\n"}, {"!", Save},
       "one\ntwo!\n"},
  };
  for (const Case& c : cases) {
    ScriptedCaller(1);
    // The whole script is queued first, because EditMessage returns only after the key that ends
    // it.
    TypeKeys(c.keys);
    const EditorResult result = EditMessage(c.options);
    EXPECT_EQ(result.ending, Ending::accepted) << c.name;
    EXPECT_EQ(result.value, c.text) << c.name;
    // The screen shows the lines as they are.
    const CallerScreen screen = Fake().Screen();
    // Blank rows are skipped, so "a" with two empty rows below it reads "a\n", like the value. A
    // case with an empty line between two others would not match here.
    std::string shown;
    // Row 2 is the y of every case; a case placed elsewhere needs this loop and the row check
    // below changed.
    for (int r = 2; r < 2 + c.options.height; ++r)
      if (!screen.Row(r).empty()) shown += screen.Row(r) + "\n";
    EXPECT_EQ(shown, c.text) << c.name;
    // The cursor is left at the start of the row under the editor: 2 + 3 = row 5.
    EXPECT_EQ(ConsoleWhereY(), 2 + c.options.height) << c.name;
    EXPECT_EQ(ConsoleWhereX(), 1) << c.name;
  }
}

// With the mouse on, a left click on the text puts the cursor on the cell
// clicked: past a row's end at its end, below the text on its last row;
// outside the editor, or with another button, nothing.
TEST(EditMessage, AClickMovesTheCursor) {
  // The cursor starts behind the initial text, so a click that does nothing leaves the X after
  // "two".
  const EditorOptions small{.x = 1, .y = 2, .width = 10, .height = 3, .initial = "one\ntwo\n"};
  const struct {
    const char* name;
    // An SGR mouse report: button, column and row, with M for a press. "0;2;2" is the left button
    // on the "n" of "one", so X goes in before it: "oXne".
    std::string click;
    std::string text;
  } cases[] = {
      {"the first row's second cell", "\x1b[<0;2;2M", "oXne\ntwo\n"},
      {"past the first row's end", "\x1b[<0;9;2M", "oneX\ntwo\n"},
      {"below the text", "\x1b[<0;1;4M", "one\ntwoX\n"},
      {"outside the editor", "\x1b[<0;11;2M", "one\ntwoX\n"},
      {"the right button", "\x1b[<2;2;2M", "one\ntwoX\n"},
  };
  for (const auto& c : cases) {
    ScriptedCaller(1);
    ConsoleSetTerminal({CallerTerminal::Kind::other, 0, 0});
    // Without the mouse the click would test nothing, hence ASSERT rather than EXPECT.
    ASSERT_TRUE(ConsoleSetMouse(true));
    TypeKeys({c.click, "X", Save});
    EXPECT_EQ(EditMessage(small).value, c.text) << c.name;
  }
}

TEST(EditMessage, TheAbortKeyGivesNothing) {
  // Emulation 0 is the plain caller, 1 the one with a screen to edit on; both must drop the words
  // already typed.
  for (std::uint8_t emulation : {0, 1}) {
    ScriptedCaller(emulation);
    TypeKeys({"words", "\x1b"});
    const EditorResult result = EditMessage({.width = 20, .height = 2});
    EXPECT_EQ(result.ending, Ending::cancelled);
    EXPECT_EQ(result.value, "");
  }
}

TEST(EditMessage, APlainCallerTypesLineByLineWithTheSameWrap) {
  ScriptedCaller(0);
  // "brown" would pass column 10 and moves to the second line; Left does nothing; Enter opens the
  // third line, where Backspace takes the "x" away again and "y" stays.
  TypeKeys({"the quick brown", Left, "\rx\b", "y", Save});
  const EditorResult result = EditMessage({.width = 10, .height = 3});
  EXPECT_EQ(result.value, "the quick\nbrown\ny\n");
  EXPECT_EQ(Fake().Screen().Text(), "the quick\nbrown\ny\n");
}

TEST(EditMessage, AHangUpEndsTheSessionInsideIt) {
  // The session's end exits the process, so the editor runs in a child. Status 0 means the kit
  // ended it; 3 would mean that EditMessage had returned.
  ChildResult child = RunInChild([] {
    ScriptedCaller(1);
    Fake().HangUpAt(1);
    EditMessage({});
    std::exit(3);  // not reached
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
}

}  // namespace
