// The lightbar menu: the keys and the item taken, the colours, only the two
// changed items redrawn, a plain caller's list, the limits inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/menu.h>
#include <doorkit/popupmenu.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

const MenuItem items[] = {{'L', "Look at the sign"}, {'S', "Sign the book"}, {'Q', "Leave"}};
const std::string Up = "\x1b[A", Down = "\x1b[B", Home = "\x1b[H", End = "\x1b[F";

// The item a menu gave, or -1 where it was cancelled.
constexpr int cancelled = -1;
int Taken(const MenuResult& result) { return result.ending == Ending::accepted ? result.value : cancelled; }

TEST(LightbarMenu, TheKeysTakeAnItem) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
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
      {"Escape cancels", {Down, "\x1b"}, cancelled},
  };
  for (const Case& c : cases) {
    ScriptedCaller(1);
    TypeKeys(c.keys);
    EXPECT_EQ(Taken(LightbarMenu(items, {.x = 5, .y = 3})), c.taken) << c.name;
    EXPECT_EQ(ConsoleWhereX(), 1) << c.name;
    EXPECT_EQ(ConsoleWhereY(), 6) << c.name;  // the row after the menu
  }
}

// A click in SGR form at a cell.
std::string Click(int column, int row, int button = 0) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

// With the mouse on, a left click on an item takes it; other clicks on it,
// clicks beside the menu and releases do nothing; a pop-up's is cancelled
// by a click outside its window, not by one on its frame.
TEST(LightbarMenu, AClickOnAnItemTakesIt) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int taken;
  };
  // The items at columns 5 to 20 of rows 3 to 5.
  const Case cases[] = {
      {"the second", {Click(5, 4)}, 1},
      {"the last, at the bar's end", {Click(20, 5)}, 2},
      {"the right button does nothing", {Click(6, 4, 2), "\r"}, 0},
      {"beside the menu: nothing", {Click(21, 4), Click(4, 4), Click(5, 6), "\r"}, 0},
      {"a release: nothing", {"\x1b[<0;5;4m", "\r"}, 0},
  };
  for (const Case& c : cases) {
    ScriptedCaller(1);
    ConsoleSetTerminal({CallerTerminal::Kind::other, 0, 0});
    ASSERT_TRUE(ConsoleSetMouse(true));
    TypeKeys(c.keys);
    const MenuResult result = LightbarMenu(items, {.x = 5, .y = 3});
    EXPECT_EQ(Taken(result), c.taken) << c.name;
    if (c.taken > 0) {
      EXPECT_TRUE(result.key.IsClick()) << c.name;
    }
  }
  // The screen a click leaves is the one the keys leave, on xterm's kind
  // and on CTerm.
  for (const Terminal terminal : {Terminal::xterm, Terminal::cterm}) {
    std::string byKeys, byClick;
    for (const bool click : {false, true}) {
      ScriptedCaller(1);
      Fake().terminal = terminal;
      ConsoleSetTerminal({terminal == Terminal::cterm ? CallerTerminal::Kind::cterm : CallerTerminal::Kind::other, 1, 332});
      ASSERT_TRUE(ConsoleSetMouse(true));
      TypeKeys(click ? std::vector<std::string>{Click(7, 5)} : std::vector<std::string>{Down, Down, "\r"});
      EXPECT_EQ(Taken(LightbarMenu(items, {.x = 5, .y = 3})), 2);
      (click ? byClick : byKeys) = Fake().Screen().Text();
    }
    EXPECT_EQ(byClick, byKeys);
    EXPECT_NE(byClick.find("Leave"), std::string::npos);
  }
  // A plain caller gets no mouse.
  ScriptedCaller(0);
  ConsoleSetTerminal({CallerTerminal::Kind::cterm, 1, 332});
  EXPECT_FALSE(ConsoleSetMouse(true));
  EXPECT_EQ(Fake().output.find("1000h"), std::string::npos);
  // The pop-up's window: columns 31 to 50, rows 10 to 14 on 80x24.
  const struct {
    const char* name;
    std::string click;
    int taken;
  } popUp[] = {{"an item", Click(33, 12), 1}, {"outside", Click(10, 2), cancelled},
               {"on its frame, then Enter", Click(31, 10) + "\r", 0}, {"just outside", Click(51, 12), cancelled}};
  for (const auto& c : popUp) {
    ScriptedCaller(1);
    ConsoleSetTerminal({CallerTerminal::Kind::other, 0, 0});
    ASSERT_TRUE(ConsoleSetMouse(true));
    TypeKeys({c.click});
    EXPECT_EQ(Taken(PopUpMenu(items, {.width = 16})), c.taken) << c.name;
  }
}

TEST(LightbarMenu, TheChosenItemHasItsColoursAndAnArrowRedrawsTwoItems) {
  ScriptedCaller(1);
  TypeKeys({Down});
  Fake().TypeAt(1.0, "\r");
  bool seen = false;
  CallerScreen atDown;
  Fake().onWait = [&] {
    if (seen || Fake().monotonicNs < 900'000'000) return;
    seen = true;
    atDown = Fake().Screen();
  };
  EXPECT_EQ(Taken(LightbarMenu(items, {.x = 5, .y = 3})), 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(atDown.Row(3), "    Look at the sign");
  EXPECT_EQ(atDown.Row(4), "    Sign the book");
  EXPECT_EQ(atDown.Row(5), "    Leave");
  EXPECT_EQ(atDown.CellAttr(3, 5), 0x07);
  EXPECT_EQ(atDown.CellAttr(4, 5), 0x1F);
  EXPECT_EQ(atDown.CellAttr(4, 20), 0x1F);  // the bar as wide as the longest item
  EXPECT_EQ(atDown.CellAttr(5, 5), 0x07);
  // Down redrew the first two items; the third was drawn once.
  const std::string& sent = Fake().output;
  EXPECT_EQ(sent.find("Leave", sent.find("Leave") + 1), std::string::npos);
  EXPECT_NE(sent.find("Look at the sign", sent.find("Look at the sign") + 1), std::string::npos);
  EXPECT_NE(sent.find("Sign the book", sent.find("Sign the book") + 1), std::string::npos);
}

TEST(LightbarMenu, APlainCallerGetsTheLetteredList) {
  const MenuItem unkeyed[] = {{0, "North"}, {'A', "Attack"}, {0, "South"}};
  ScriptedCaller(0);
  TypeKeys({Down, "c"});
  EXPECT_EQ(Taken(LightbarMenu(unkeyed)), 2);
  EXPECT_EQ(Fake().output, "[B] North\r\n[A] Attack\r\n[C] South\r\n");
  ScriptedCaller(0);
  TypeKeys({"\x1b"});
  EXPECT_EQ(Taken(LightbarMenu(unkeyed)), cancelled);
  // Below a heading on the line the cursor stands on, the list begins on a
  // line of its own.
  ScriptedCaller(0);
  TypeKeys({"a"});
  PipeWrite("The bridge");
  LightbarMenu(unkeyed);
  EXPECT_TRUE(Fake().output.starts_with("The bridge\r\n[B] North\r\n")) << Fake().output;
}

// Items "item 1" to "item N", none with a key of its own.
struct LongMenu {
  explicit LongMenu(int count) {
    for (int i = 1; i <= count; ++i) texts.push_back("item " + std::to_string(i));
    for (const std::string& text : texts) items.push_back({0, text});
  }
  std::vector<std::string> texts;
  std::vector<MenuItem> items;
};

// A lightbar taller than the rows below its top scrolls within them: the
// screen never scrolls, and the bar is always on it.
TEST(LightbarMenu, ALongMenuScrollsWithinTheRowsItHas) {
  const std::string PageDown = "\x1b[6~", PageUp = "\x1b[5~";
  for (const int count : {70, 300}) {
    const LongMenu menu(count);
    ScriptedCaller(1);
    // From row 20 the menu has five rows.
    TypeKeys({Up, Down, PageDown, PageUp, End});
    Fake().TypeAt(1.0, "\r");
    std::vector<CallerScreen> seen;
    long waits = 0;
    Fake().onWait = [&] {
      // After each key (20 ms apart): the screen as it is.
      if (Fake().monotonicNs >= 10'000'000 && ++waits % 20 == 0) seen.push_back(Fake().Screen());
    };
    EXPECT_EQ(Taken(LightbarMenu(menu.items, {.x = 1, .y = 20})), count - 1) << count;
    Fake().onWait = nullptr;
    ASSERT_FALSE(seen.empty());
    for (const CallerScreen& screen : seen) {
      int bars = 0;
      for (int row = 1; row <= 24; ++row) {
        if (screen.CellAttr(row, 1) == 0x1F) ++bars;
        if (row < 20) {
          EXPECT_EQ(screen.Row(row), "") << count;
        }
      }
      EXPECT_EQ(bars, 1) << count << "\n" << screen.Text();
    }
    const CallerScreen last = DrawScreen(Fake().output);
    EXPECT_EQ(last.Row(19), "item " + std::to_string(count - 4)) << last.Text();  // the leaving line end scrolled
    EXPECT_EQ(last.Row(23), "item " + std::to_string(count)) << last.Text();
  }
}

// A plain caller's list of more items than the screen or the keys hold
// comes a page at a time, each item keyed on its page; + and - turn them,
// and an item's own key works from any page.
TEST(LightbarMenu, APlainCallerGetsALongListAPageAtATime) {
  for (const int count : {70, 300}) {
    LongMenu menu(count);
    menu.items[count - 1].key = 'z';
    ScriptedCaller(0);
    TypeKeys({"+", "+", "-", "c"});
    EXPECT_EQ(Taken(LightbarMenu(menu.items)), 21 + 2) << count;  // page 2's third item
    const std::string& out = Fake().output;
    EXPECT_TRUE(out.starts_with("[A] item 1\r\n")) << out.substr(0, 40);
    EXPECT_NE(out.find("[U] item 21\r\n[+] Next page\r\n[A] item 22\r\n"), std::string::npos);
    EXPECT_NE(out.find("[U] item 42\r\n[+] Next page\r\n[-] Previous page\r\n[A] item 43\r\n"), std::string::npos);
    EXPECT_EQ(out.find("item 64"), std::string::npos);  // page 4 was never shown
    // No page is longer than the screen's 24 lines (each begins at "[A] ").
    for (std::size_t page = 0; page != std::string::npos;) {
      const std::size_t next = out.find("\n[A] ", page + 1);
      const std::string lines = out.substr(page, next == std::string::npos ? std::string::npos : next + 1 - page);
      EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), 23) << lines;
      page = next == std::string::npos ? next : next + 1;
    }
    // The last item's own key, from the first page.
    ScriptedCaller(0);
    TypeKeys({"Z"});
    EXPECT_EQ(Taken(LightbarMenu(menu.items)), count - 1) << count;
    // A short list stays one page, as it always was.
    const LongMenu shortMenu(23);
    ScriptedCaller(0);
    TypeKeys({"w"});
    EXPECT_EQ(Taken(LightbarMenu(shortMenu.items)), 22);
    EXPECT_EQ(Fake().output.find("Next page"), std::string::npos);
  }
}

TEST(LightbarMenu, AHangUpAndTheLimitsEndTheSessionInsideIt) {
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
