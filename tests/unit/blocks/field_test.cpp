// The edited field: keys and what they make of the text, the cursor and
// the screen; the check; a plain caller; a UTF-8 caller; the limits inside.
#include <gtest/gtest.h>

#include <string>

#include <doorkit/console.h>
#include <doorkit/field.h>
#include <doorkit/input.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

const std::string Left = "\x1b[D", Right = "\x1b[C", Home = "\x1b[H", End = "\x1b[F";
// Insert switches between inserting and overwriting; a field starts out inserting, as the case
// that types X before "Bob" shows.
const std::string Delete = "\x1b[3~", Insert = "\x1b[2~";

// Each case is checked at two moments: the cursor while the field still waits for Enter, then the
// value, the screen and the colours after it has returned.
TEST(EditField, EditsInPlaceWithTheCursorKeys) {
  struct Case {
    const char* name;
    FieldOptions options;
    std::vector<std::string> keys;
    // Differs from what is shown where the field scrolls or has a mask: "abcdefgh" in five columns
    // is returned whole though only "efgh" is visible.
    std::string text;   // what the field gives
    // Trailing blanks are cut off before comparing, so a short text is written here without its
    // padding.
    std::string shown;  // row 3 from column 10, as wide as the field
    // A screen column, counted from 1: the field's x plus the cursor's place in the visible part.
    // "Bob" with X typed at its start gives 10 + 1 = 11. In the scrolled case "efgh" fills columns
    // 10 to 13 and the cursor takes the last cell, 14.
    int cursorX;        // before Enter
  };
  const Case cases[] = {
      {"typed, capitalised", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .caseMode = 3}, {"jANE dOE"}, "Jane Doe",
       "Jane Doe", 17},  // full: the cursor stands on the last byte
      {"Home, then typed before", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "Bob"}, {Home, "X"},
       "XBob", "XBob", 11},
      {"End and Backspace", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "Bob"}, {Home, End, "\b"}, "Bo",
       "Bo", 12},
      {"Left and Delete", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "abcd"}, {Left, Left, Delete},
       "abd", "abd", 12},
      {"Right stops at the end", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "ab"}, {Home, Right, Right, Right, "c"},
       "abc", "abc", 13},
      {"Insert toggles overwriting", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "abc"}, {Home, Insert, "XY"},
       "XYc", "XYc", 12},
      {"no more than the most it holds", {.x = 10, .y = 3, .width = 8, .maxLength = 5}, {"abcdefg"}, "abcde", "abcde", 15},
      {"only the allowed keys", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .allowed = "0123456789"}, {"1a2-3"},
       "123", "123", 13},
      {"longer than the field: it scrolls", {.x = 10, .y = 3, .width = 5, .maxLength = 20}, {"abcdefgh"}, "abcdefgh",
       "efgh", 14},
      {"scrolled back by Home", {.x = 10, .y = 3, .width = 5, .maxLength = 20}, {"abcdefgh", Home}, "abcdefgh", "abcde",
       10},
      {"a password shows its mask", {.x = 10, .y = 3, .width = 8, .maxLength = 8, .mask = '*'}, {"secret"}, "secret",
       "******", 16},
  };
  for (const Case& c : cases) {
    ScriptedCaller(1);
    TypeKeys(c.keys);
    // Enter comes at one second on the fake clock, well after the other keys, which leaves a gap
    // in which the cursor can be read.
    Fake().TypeAt(1.0, "\r");
    // Where the cursor is once every key but Enter has been taken.
    int cursorBeforeEnter = 0;
    // Runs while the field waits for input. The first wait from 0.9 seconds on falls between the
    // last key and Enter; 0 stands for "not read yet", which works because columns begin at 1.
    Fake().onWait = [&cursorBeforeEnter] {
      if (Fake().monotonicNs >= 900'000'000 && cursorBeforeEnter == 0) cursorBeforeEnter = ConsoleWhereX();
    };
    const FieldResult result = EditField(c.options);
    // The hook holds a reference to a local of this loop pass, so it must be gone before the pass
    // ends.
    Fake().onWait = nullptr;
    EXPECT_EQ(result.ending, Ending::accepted) << c.name;
    EXPECT_EQ(result.value, c.text) << c.name;
    const CallerScreen screen = Fake().Screen();
    // Indexes here count from 0: text[2] is row 3, and offset 9 is column 10.
    std::string shown = screen.text[2].substr(9, c.options.width);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, c.shown) << c.name << "\n" << screen.Text();
    EXPECT_EQ(cursorBeforeEnter, c.cursorX) << c.name;
    // The field keeps its own colour on the screen after it is left, while the current attribute,
    // checked below, is 7 and so does not carry that colour into later output.
    EXPECT_EQ(screen.CellAttr(3, 10), 0x1F) << c.name;
    EXPECT_EQ(ConsoleWhereX(), 10 + c.options.width) << c.name;  // after the field
    EXPECT_EQ(ConsoleAttr, 7) << c.name;
  }
}

// With the mouse on, a left click on the field puts the cursor on the cell
// clicked (past the text: at its end); clicks elsewhere do nothing.
TEST(EditField, AClickInTheFieldMovesItsCursor) {
  // The field covers columns 10 to 17 of row 3 and starts with its cursor behind "abcd". The X
  // shows where the cursor went: column 12 is the cell of "c", giving "abXcd", and an ignored
  // click gives "abcdX".
  const struct {
    const char* name;
    std::string click;
    const char* text;
  } cases[] = {
      {"on the third cell", "\x1b[<0;12;3M", "abXcd"},
      {"past the text", "\x1b[<0;16;3M", "abcdX"},
      {"on the first", "\x1b[<0;10;3M", "Xabcd"},
      {"on another row", "\x1b[<0;12;4M", "abcdX"},
      {"left of the field", "\x1b[<0;9;3M", "abcdX"},
      {"with the right button", "\x1b[<2;12;3M", "abcdX"},
  };
  for (const auto& c : cases) {
    ScriptedCaller(1);
    ConsoleSetTerminal({CallerTerminal::Kind::other, 0, 0});
    // Set up afresh for each case, after the new caller and before any key is queued; if the mouse
    // is refused, the click cases mean nothing and the test stops.
    ASSERT_TRUE(ConsoleSetMouse(true));
    TypeKeys({c.click, "X", "\r"});
    EXPECT_EQ(EditField({.x = 10, .y = 3, .width = 8, .maxLength = 8, .initial = "abcd"}).value, c.text) << c.name;
  }
}

// Unlike the message editor, which returns an empty text when cancelled, the field returns what it
// began with: "Ann", not "Annmore".
TEST(EditField, EscapeCancelsAndGivesTheInitialTextBack) {
  for (std::uint8_t emulation : {0, 1}) {
    ScriptedCaller(emulation);
    TypeKeys({"more", "\x1b"});
    const FieldResult result = EditField({.width = 10, .maxLength = 10, .initial = "Ann"});
    EXPECT_EQ(result.ending, Ending::cancelled) << int(emulation);
    EXPECT_EQ(result.value, "Ann") << int(emulation);
  }
}

// The second half of the typing depends on the first: the hook waits until the refusal is on the
// screen and only then sends the keys that put the text right.
TEST(EditField, TheDoorsCheckKeepsTheCallerInTheFieldWithItsMessage) {
  ScriptedCaller(1);
  int checked = 0;
  FieldOptions options{.x = 5, .y = 2, .width = 10, .maxLength = 10};
  // Returns the message to show; a text of two letters or more gets none and is accepted. The
  // counter shows that the check runs once for each Enter, not for each key.
  options.check = [&checked](std::string_view text) -> std::string {
    ++checked;
    return text.size() < 2 ? "Two letters at least." : "";
  };
  TypeKeys({"A", "\r"});
  Fake().onWait = [] {
    // Both conditions are needed: all timed keys have been taken, and the message stands on row 3,
    // just below the field. The hook then removes itself, so the two keys are queued once.
    if (Fake().timedInput.empty() && Fake().Screen().Row(3).find("Two letters") != std::string::npos) {
      Fake().onWait = nullptr;
      // TypeAt takes seconds on the fake clock, hence the division; the small offsets keep "l"
      // ahead of Enter.
      Fake().TypeAt(Fake().monotonicNs / 1e9 + 0.02, "l");
      Fake().TypeAt(Fake().monotonicNs / 1e9 + 0.04, "\r");
    }
  };
  const FieldResult result = EditField(options);
  EXPECT_EQ(result.ending, Ending::accepted);
  // The refused "A" stayed in the field, so one more letter was enough.
  EXPECT_EQ(result.value, "Al");
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(Fake().Screen().Row(3), "");  // the message gone at the next key
  // The final screen no longer has the message, so only the full output can prove that it was
  // sent.
  EXPECT_NE(Fake().output.find("Two letters at least."), std::string::npos);
}

TEST(EditField, APlainCallerGetsALinePromptWithTheSameRules) {
  ScriptedCaller(0);
  FieldOptions options{.width = 10, .maxLength = 4, .caseMode = 1};
  options.check = [](std::string_view text) -> std::string { return text.empty() ? "Something, please." : ""; };
  // caseMode 1 makes capitals. "AB" loses its B to Backspace, Left does nothing, and of "cdefg"
  // only C, D and E fit into the maximum of four; F and G are not echoed either.
  TypeKeys({"ab", Left, "\b", "cdefg", "\r"});
  const FieldResult result = EditField(options);
  EXPECT_EQ(result.value, "ACDE");
  // Backspace, blank, Backspace wipes the B from the caller's line without any cursor sequence.
  EXPECT_EQ(Fake().output, "AB\b \bCDE\r\n");
  // An empty line is checked too: the message, then the line again.
  ScriptedCaller(0);
  TypeKeys({"\r", "x", "\r"});
  EXPECT_EQ(EditField(options).value, "X");
  EXPECT_EQ(Fake().output, "\r\nSomething, please.\r\nX\r\n");
}

// The two UTF-8 bytes of "é" must become the one byte 0x82, its place in code page 437, before the
// field counts lengths or columns.
TEST(EditField, AUtf8CallersCharacterIsOneByteAndOneColumn) {
  ScriptedCaller(1);
  ConsoleSetUtf8(true);
  TypeKeys({"Jos\xC3\xA9"});
  Fake().TypeAt(1.0, "\r");
  int cursor = 0;
  Fake().onWait = [&cursor] {
    if (Fake().monotonicNs >= 900'000'000 && cursor == 0) cursor = ConsoleWhereX();
  };
  const FieldResult result = EditField({.x = 1, .y = 1, .width = 10, .maxLength = 10});
  // Four characters from column 1 put the cursor in column 5; counting the UTF-8 bytes would give
  // 6.
  EXPECT_EQ(cursor, 5);
  EXPECT_EQ(result.value, "Jos\x82");
  EXPECT_EQ(Fake().Screen().Row(1), "Jos\x82");
}

TEST(EditField, TheLimitsAndAHangUpHoldInsideIt) {
  struct Case {
    const char* name;
    // The session's time; 0 has already run out when the field opens, while 60 leaves the other
    // cases enough for their own ending to come first.
    std::int16_t minutes;
    // Seconds on the fake clock; a negative value means that the caller stays on the line.
    double hangUpAt;
    std::string said;
  };
  const Case cases[] = {
      {"inactivity", 60, -1, "Inactivity timeout."},
      {"time run out", 0, -1, "minutes remaining."},
      {"a hang-up", 60, 5, ""},
  };
  for (const Case& c : cases) {
    // No key is ever typed, so the field can only wait until a limit or the hang-up ends the
    // session, and with it the child process.
    ChildResult child = RunInChild([&c] {
      UseFakePlatform();
      Fake().SetTimeOfDay(10, 0, 0);
      StartSessionClock(c.minutes);
      Session.emulation = 1;
      if (c.hangUpAt >= 0) Fake().HangUpAt(c.hangUpAt);
      EditField({.x = 1, .y = 1});
      std::exit(3);  // not reached
    });
    EXPECT_TRUE(child.exited) << c.name;
    // Status 0 comes from the kit's own exit; 3 would show that EditField had returned to its
    // caller.
    EXPECT_EQ(child.status, 0) << c.name;
    EXPECT_NE(child.output.find(c.said), std::string::npos) << c.name;
  }
}

}  // namespace
