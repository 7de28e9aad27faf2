// The lightbar menu: the keys and the item taken, the colours, only the two
// changed items redrawn, a plain caller's list, the limits inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/menu.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

const MenuItem items[] = {{'L', "Look at the sign"}, {'S', "Sign the book"}, {'Q', "Leave"}};
const std::string Up = "\x1b[A", Down = "\x1b[B", Home = "\x1b[H", End = "\x1b[F";

TEST(LightbarMenu, TheKeysTakeAnItem) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    // The index in items, from 0, or menuCancelled.
    int taken;
  };
  const Case cases[] = {
      {"Enter takes the first", {"\r"}, 0},
      {"Down twice", {Down, Down, "\r"}, 2},
      {"Down from the last goes round", {Down, Down, Down, "\r"}, 0},
      {"Up from the first goes round", {Up, "\r"}, 2},
      {"End, then Home", {End, Home, Down, "\r"}, 1},
      {"a hot key takes its item at once", {"s"}, 1},
      {"a capital hot key too", {Down, "Q"}, 2},
      {"other keys do nothing", {"x", "7", "\r"}, 0},
      {"Escape cancels", {Down, "\x1b"}, menuCancelled},
  };
  for (const Case& c : cases) {
    ScriptedCaller(1);
    TypeKeys(c.keys);
    EXPECT_EQ(LightbarMenu(items, {.x = 5, .y = 3}), c.taken) << c.name;
    // The three items fill rows 3 to 5, so the cursor must end in column 1 of row 6, after a
    // cancel too.
    EXPECT_EQ(ConsoleWhereX(), 1) << c.name;
    EXPECT_EQ(ConsoleWhereY(), 6) << c.name;  // the row after the menu
  }
}

TEST(LightbarMenu, TheChosenItemHasItsColoursAndAnArrowRedrawsTwoItems) {
  ScriptedCaller(1);
  TypeKeys({Down});
  Fake().TypeAt(1.0, "\r");
  bool seen = false;
  CallerScreen atDown;
  Fake().onWait = [&] {
    // Takes the first wait at 0.9 s or later: Down has been drawn by then, and the Enter typed at
    // 1.0 s has not yet ended the menu. Later waits are ignored, so the picture stays that one.
    if (seen || Fake().monotonicNs < 900'000'000) return;
    seen = true;
    atDown = Fake().Screen();
  };
  EXPECT_EQ(LightbarMenu(items, {.x = 5, .y = 3}), 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(atDown.Row(3), "    Look at the sign");
  EXPECT_EQ(atDown.Row(4), "    Sign the book");
  EXPECT_EQ(atDown.Row(5), "    Leave");
  EXPECT_EQ(atDown.CellAttr(3, 5), 0x07);
  EXPECT_EQ(atDown.CellAttr(4, 5), 0x1F);
  // The 16 characters of the first item reach from column 5 to 20; "Sign the book" ends at 17, so
  // this cell is padding.
  EXPECT_EQ(atDown.CellAttr(4, 20), 0x1F);  // the bar as wide as the longest item
  EXPECT_EQ(atDown.CellAttr(5, 5), 0x07);
  // Down redrew the first two items; the third was drawn once.
  const std::string& sent = Fake().output;
  // The second search starts one past the first find, so npos means the text was sent once.
  EXPECT_EQ(sent.find("Leave", sent.find("Leave") + 1), std::string::npos);
  EXPECT_NE(sent.find("Look at the sign", sent.find("Look at the sign") + 1), std::string::npos);
  EXPECT_NE(sent.find("Sign the book", sent.find("Sign the book") + 1), std::string::npos);
}

TEST(LightbarMenu, APlainCallerGetsTheLetteredList) {
  // A key of 0 leaves the letter to the menu: A is Attack's, so North gets B and South C.
  const MenuItem unkeyed[] = {{0, "North"}, {'A', "Attack"}, {0, "South"}};
  ScriptedCaller(0);
  // The arrow does nothing in the list, and the small c takes South.
  TypeKeys({Down, "c"});
  EXPECT_EQ(LightbarMenu(unkeyed), 2);
  EXPECT_EQ(Fake().output, "[B] North\r\n[A] Attack\r\n[C] South\r\n");
  ScriptedCaller(0);
  TypeKeys({"\x1b"});
  EXPECT_EQ(LightbarMenu(unkeyed), menuCancelled);
}

TEST(LightbarMenu, AHangUpAndTheLimitsEndTheSessionInsideIt) {
  // A negative time means no hang-up: the caller stays silent until the inactivity limit. Both
  // runs go in a child because the session's end ends the process; status 3 would mean that the
  // menu returned.
  for (double hangUpAt : {-1.0, 2.0}) {
    ChildResult child = RunInChild([hangUpAt] {
      ScriptedCaller(1);
      if (hangUpAt >= 0) Fake().HangUpAt(hangUpAt);
      LightbarMenu(items);
      std::exit(3);  // not reached
    });
    EXPECT_EQ(child.status, 0) << hangUpAt;
    if (hangUpAt < 0) {
      EXPECT_NE(child.output.find("Inactivity timeout."), std::string::npos);
    }
  }
}

}  // namespace
