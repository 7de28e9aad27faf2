// The example door driven through its menu, as a caller sees it: a status
// line, a coloured art screen shown page by page, a guest-book line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "screen_cells.h"
#include "temp_dir.h"

namespace {

int FindRow(const DoorTerminal& door, const std::string& text) {
  for (int row = 1; row <= 24; ++row)
    if (door.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

// The whole page prompt is shown on the last row and waits for its key.
bool WaitForPrompt(DoorTerminal& door, int rows = 24) {
  return door.WaitUntil([&] { return door.Row(rows).starts_with("-More-") && door.CursorX() == 35; });
}

// The sign's title row, in CP437 shades, as the caller's terminal shows it.
const std::string title = " ░▒▓ The Lamplight Tavern ▓▒░";

class TavernRun : public testing::Test {
 protected:
  std::unique_ptr<DoorTerminal> Start(int emulation, int rows = 24) {
    return StartWith("DOOR32.SYS", Door32(60, emulation), rows);
  }

  std::unique_ptr<DoorTerminal> StartWith(const std::string& name, const std::string& dropFile,
                                          int rows = 24, bool cp437 = false,
                                          const std::vector<std::string>& environment = {}) {
    DoorOptions options;
    options.cp437 = cp437;
    options.answersAsCTerm = asCTerm;
    options.environment = environment;
    // The door's log in a file of the test's: its standard error stays for
    // the kit's own complaints, which must not come.
    bool logNamed = false;
    for (const std::string& variable : environment) logNamed = logNamed || variable.starts_with("DOORKIT_LOG=");
    if (!logNamed) options.environment.push_back("DOORKIT_LOG=" + dir.Path("tavern.log"));
    options.command = {TAVERN_DOOR, dir.Write(name, dropFile)};
    options.workDir = doorDir.path;
    options.rows = rows;
    auto door = std::make_unique<DoorTerminal>(options);
    // The prompt, then (for an ANSI caller) the menu's window after it.
    EXPECT_TRUE(door->WaitForText("Your choice:")) << door->Screen() << door->Diagnostics();
    EXPECT_TRUE(door->WaitForText("Leave the tavern")) << door->Screen() << door->Diagnostics();
    return door;
  }

  // Q at the menu: the door says goodbye and ends.
  void Leave(DoorTerminal& door) {
    door.Send("q");
    ExpectEnded(door, 0, "the tavern");
    EXPECT_NE(door.Screen().find("Safe travels!"), std::string::npos);
  }

  // From a room's "Press any key" back to the menu, and out.
  void LeaveFromARoom(DoorTerminal& door) {
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    Leave(door);
  }

  TavernRun() { LayOutTavern(doorDir.path); }

  TempDir dir;
  // The door's own directory: its art, and the guest book it keeps.
  TempDir doorDir;
  // The caller's terminal answers as SyncTERM's CTerm.
  bool asCTerm = false;
};

TEST_F(TavernRun, ShowsAStatusRowAndALightbarMenuInAWindow) {
  for (const DoorMode& mode : doorModes) {
    auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, false, {mode.variable});
    // 59 when a minute of the clock turned between the door's start and its
    // status line (the session clock counts the minutes of the day).
    const std::string status = door->Row(1);
    EXPECT_TRUE(status.starts_with(" jcaller  |  60 minutes left ") ||
                status.starts_with(" jcaller  |  59 minutes left "))
        << door->Screen();
    EXPECT_TRUE(status.ends_with("The Lamplight Tavern")) << status;
    EXPECT_EQ(door->CellAttr(1, 2), 0x1F);
    EXPECT_EQ(door->CellAttr(1, 14), 0x1E);
    EXPECT_EQ(door->CellAttr(1, 80), 0x1F);
    // The bar's item is drawn last.
    const int row = 6;
    ASSERT_TRUE(door->WaitUntil([&] { return FindRow(*door, "[A] Look at the sign") == row; })) << door->Screen();
    // The window's frame over the items, the bar on the first item, as wide
    // as the longest; the others grey.
    EXPECT_EQ(door->Row(5), "  ╔══════════ What will it be? ══════════╗");
    ASSERT_TRUE(door->WaitUntil([&] {
      return door->CellAttr(row, 5) == 0x1F && door->CellAttr(row + 5, 5) == 0x07;
    })) << door->Screen();
    EXPECT_EQ(door->Row(row), "  ║ [A] Look at the sign over the door   ║");
    EXPECT_EQ(door->CellAttr(row, 3), 0x09) << mode.name;
    EXPECT_EQ(door->CellAttr(row, 38), 0x1F) << mode.name;
    EXPECT_EQ(door->CellAttr(row, 39), 0x09) << mode.name;
    EXPECT_EQ(door->CellAttr(row + 1, 5), 0x07) << mode.name;
    EXPECT_EQ(door->Row(13), "  ╚══════════════════════════════════════╝");
    EXPECT_EQ(door->Row(15), "  Your choice:");
    // Down moves it; Enter on the time pops the innkeeper's answer up.
    door->Send("\x1b[B\x1b[B");
    ASSERT_TRUE(door->WaitUntil([&] { return door->CellAttr(row + 2, 5) == 0x1F; })) << door->Screen();
    EXPECT_EQ(door->CellAttr(row, 5), 0x07) << mode.name;
    LeaveFromARoom(*door);
  }
}

// The innkeeper's answer pops up over the menu; its key closes it onto the
// very screen it covered, cell for cell, on a UTF-8 terminal and a CP437
// one, in both modes.
TEST_F(TavernRun, ThePopUpClosesToTheExactScreenItCovered) {
  for (const DoorMode& mode : doorModes) {
    for (bool cp437 : {false, true}) {
      const std::string name = std::string(mode.name) + (cp437 ? ", CP437" : ", UTF-8");
      auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, cp437, {mode.variable});
      door->Send("\x1b[B\x1b[B");
      ASSERT_TRUE(door->WaitUntil([&] { return door->CellAttr(8, 5) == 0x1F; })) << door->Screen();
      door->Settle(0.1);
      const Cells before = CellsOf(*door);
      door->Send("\r");
      ASSERT_TRUE(door->WaitForText("Press any key...")) << name << "\n" << door->Screen();
      const int answer = FindRow(*door, "The innkeeper says you have");
      ASSERT_EQ(answer, 9) << name << "\n" << door->Screen();
      EXPECT_EQ(door->CellAttr(answer, 20), 0x4E) << name;
      EXPECT_NE(door->Row(8).find("┌──"), std::string::npos) << name << "\n" << door->Screen();
      door->Send("x");
      ASSERT_TRUE(door->WaitUntil([&] { return CellsOf(*door) == before; }))
          << name << "\n" << Difference(CellsOf(*door), before);
      // And the menu goes on where it was: Enter on the time again.
      door->Send("\r");
      ASSERT_TRUE(door->WaitForText("Press any key...")) << name;
      door->Send("x");
      ASSERT_TRUE(door->WaitUntil([&] { return CellsOf(*door) == before; }))
          << name << "\n" << Difference(CellsOf(*door), before);
      Leave(*door);
    }
  }
}

// A caller on SyncTERM, whose terminal answers the probe as CTerm does:
// the door turns CTerm's last-column flag on once it knows and off at its
// end, and every screen is the one a caller on libvterm gets, as libvterm
// shows it and as the kit's model of CTerm shows the bytes that came.
TEST_F(TavernRun, OnCTermEveryScreenIsTheOneOnLibvterm) {
  auto vterm = StartWith("DOOR32.SYS", Door32(60, 1), 24, true);
  asCTerm = true;
  // A tavern of its own (one node each), so that neither sees the other.
  auto cterm = StartWith("DOOR32.SYS", Door32(60, 1), 24, true, {"DOORKIT_DATA=" + dir.Path("cterm-data")});
  EXPECT_EQ(vterm->Raw().find("\x1b[="), std::string::npos);
  const std::size_t probe = cterm->Raw().find("\x1b[c\x1b[6n");
  ASSERT_NE(probe, std::string::npos);
  EXPECT_GT(cterm->Raw().find("\x1b[=4h"), probe);
  const auto same = [&](const char* step) {
    vterm->Settle(0.1);
    cterm->Settle(0.1);
    EXPECT_EQ(CellsOf(*cterm), CellsOf(*vterm)) << step << "\n" << Difference(CellsOf(*cterm), CellsOf(*vterm));
    const doorkit::test::CallerScreen shown = cterm->AsCTermShowsIt();
    EXPECT_TRUE(shown.exact) << step;
    EXPECT_EQ(shown.Row(1), cterm->Row(1)) << step;
    const Cells model = Seen(CellsOf(shown)), terminal = Seen(CellsOf(*cterm));
    EXPECT_EQ(model, terminal) << step << "\n" << Difference(model, terminal);
  };
  const auto both = [&](const std::string& keys, const std::function<bool(DoorTerminal&)>& until) {
    for (DoorTerminal* door : {vterm.get(), cterm.get()}) {
      door->Send(keys);
      ASSERT_TRUE(until(*door)) << door->Screen();
    }
  };
  const auto shows = [](const char* text) { return [text](DoorTerminal& door) { return door.WaitForText(text); }; };
  same("the menu");
  both("a", [](DoorTerminal& door) { return WaitForPrompt(door); });
  same("the sign's first page");
  both("c", shows("Press any key"));
  same("the sign's end");
  both("x", shows("Your choice:"));
  both("d", shows("Apple cider"));
  same("the drinks");
  both("\x1b[B\r", shows("sets down your Apple cider"));
  same("the drink taken");
  both("x", shows("Your choice:"));
  for (DoorTerminal* door : {vterm.get(), cterm.get()}) Leave(*door);
  same("the goodbye");
  EXPECT_GT(cterm->Raw().rfind("\x1b[=4l"), cterm->Raw().rfind("Safe travels!"));
}

// The drinks pop up over the screen in a menu of their own; taken, the
// pop-up is gone and the screen under it is as it was; a plain caller
// gets them as a lettered list.
TEST_F(TavernRun, TheDrinksPopUpAndPutBackWhatTheyCovered) {
  for (const int emulation : {1, 0}) {
    auto door = Start(emulation);
    door->Send("d");
    ASSERT_TRUE(door->WaitForText("Apple cider")) << door->Screen();
    if (emulation == 1) {
      EXPECT_NE(door->Screen().find("The innkeeper's drinks"), std::string::npos) << door->Screen();
      // What the pop-up covers: the screen as the menu left it.
      door->Send("\x1b[B\r");
    } else {
      EXPECT_NE(door->Screen().find("[A] Amber ale\n[C] Apple cider\n"), std::string::npos) << door->Screen();
      door->Send("c");
    }
    ASSERT_TRUE(door->WaitForText("The innkeeper sets down your Apple cider.")) << door->Screen();
    if (emulation == 1) {
      EXPECT_EQ(door->Screen().find("The innkeeper's drinks"), std::string::npos) << door->Screen();
      EXPECT_EQ(door->Screen().find("Mulled wine"), std::string::npos) << door->Screen();
      EXPECT_EQ(door->Row(3), "  The Lamplight Tavern");
    }
    LeaveFromARoom(*door);
  }
}

// On a terminal that reports the mouse (libvterm, as xterm does), a click
// on a menu item takes it; a click outside the drinks' pop-up puts the
// screen back as it was; the reports are turned off at the end.
TEST_F(TavernRun, TheMouseTakesAMenuItemAndAClickOutsideClosesThePopUp) {
  auto door = Start(1);
  ASSERT_NE(door->Raw().find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
  const auto click = [](int column, int row) {
    return "\x1b[<0;" + std::to_string(column) + ";" + std::to_string(row) + "M";
  };
  const int drinks = FindRow(*door, "[D] Order a drink");
  ASSERT_GT(drinks, 0) << door->Screen();
  const int column = static_cast<int>(door->Row(drinks).find("[D]")) + 1;
  door->Send(click(column + 4, drinks));
  ASSERT_TRUE(door->WaitForText("Apple cider")) << door->Screen();
  door->Send(click(1, 1));
  ASSERT_TRUE(door->WaitForText("The innkeeper shrugs.")) << door->Screen();
  EXPECT_EQ(door->Screen().find("Mulled wine"), std::string::npos) << door->Screen();
  door->Send("x");
  ASSERT_TRUE(door->WaitForText("Your choice:"));
  ASSERT_TRUE(door->WaitForText("Leave the tavern"));
  // A click on "[S] Sign the guest book", and the name typed: the reports
  // never show in the field.
  const int sign = FindRow(*door, "[S] Sign the guest book");
  door->Send(click(column + 2, sign));
  ASSERT_TRUE(door->WaitForText("Your name: jcaller")) << door->Screen();
  door->Send(click(70, 20) + "\x1b[<0;70;20m\r");
  ASSERT_TRUE(door->WaitForText("The innkeeper writes: jcaller")) << door->Screen();
  door->Send("x");
  ASSERT_TRUE(door->WaitForText("Your choice:"));
  door->Send("q");
  ExpectEnded(*door, 0, "the tavern");
  EXPECT_TRUE(door->Raw().find("\x1b[?1006l\x1b[?1000l") != std::string::npos);
}

TEST_F(TavernRun, APlainTextCallerGetsTheLetteredMenu) {
  auto door = Start(0);
  const int row = FindRow(*door, "[A] Look at the sign");
  ASSERT_GT(row, 0);
  ASSERT_TRUE(door->WaitForText("Your choice:"));
  door->Send("\x1b[B");  // no lightbar: an arrow does nothing
  door->Settle(0.1);
  EXPECT_EQ(door->CellAttr(row, 3), 0x07) << door->Screen();
  Leave(*door);
}

TEST_F(TavernRun, ShowsItsSignPageByPageOnTheSignsBackground) {
  auto door = Start(1);
  door->Send("a");
  ASSERT_TRUE(WaitForPrompt(*door)) << door->Screen();
  // The first page fills the screen down to the prompt on the last row.
  EXPECT_EQ(door->Row(1), title);
  EXPECT_EQ(door->Row(23), " 12. A closed door means the sysop is sleeping.");
  EXPECT_EQ(door->Row(24), "-More- (Y)es, (N)o, (C)ontinuous?");
  EXPECT_EQ(door->CellAttr(24, 1), 0x1C);  // light red on the sign's blue
  EXPECT_EQ(door->CellAttr(24, 9), 0x1F);  // Y, white on blue
  EXPECT_EQ(door->CellAttr(24, 10), 0x1E);
  EXPECT_EQ(door->CursorY(), 24);
  EXPECT_EQ(door->CursorX(), 35);

  door->Send("\r");
  ASSERT_TRUE(door->WaitForText("Press any key")) << door->Screen();
  EXPECT_EQ(door->Screen().find("-More-"), std::string::npos);
  // The line after the prompt shows the sign's colours, as put back.
  int row = FindRow(*door, "13. Mind the third stair");
  ASSERT_GT(row, 0);
  EXPECT_EQ(door->CellAttr(row, 2), 0x1E);
  EXPECT_NE(FindRow(*door, "21. Come back soon"), 0);
  // The art's SAUCE record never reaches the caller; it names the painter.
  EXPECT_EQ(door->Raw().find("SAUCE"), std::string::npos);
  EXPECT_EQ(door->Raw().find('\x1a'), std::string::npos);
  EXPECT_NE(FindRow(*door, "  Painted by Maren Holt of Ember & Ash, 2026."), 0) << door->Screen();
  LeaveFromARoom(*door);
}

// The sign is drawn in CP437. The door asks the caller's terminal at
// start-up: a UTF-8 terminal is sent UTF-8, a CP437 one the art's own
// bytes, and both show the same boxes, shades and blocks.
TEST_F(TavernRun, ItsCp437SignLooksTheSameOnAUtf8TerminalAndOnACp437One) {
  auto utf8 = StartWith("DOOR32.SYS", Door32(60, 1));
  auto cp437 = StartWith("DOOR32.SYS", Door32(60, 1), 24, true);
  for (auto* door : {utf8.get(), cp437.get()}) {
    door->Send("a");
    ASSERT_TRUE(WaitForPrompt(*door)) << door->Screen();
  }
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(utf8->Row(row), cp437->Row(row)) << row;
  EXPECT_EQ(utf8->Row(1), title);
  EXPECT_EQ(utf8->Row(6), "            ╔═══╧═══╗");
  EXPECT_EQ(utf8->Row(7), "            ║ ░▒▓▒░ ║");
  EXPECT_EQ(utf8->Row(8), "            ║ ▓███▓ ║");
  EXPECT_EQ(utf8->Row(11), "  ═══ House rules ═══");
  EXPECT_EQ(utf8->CursorX(), cp437->CursorX());
  // What went over each link: UTF-8 to the one, the art's bytes to the
  // other.
  EXPECT_NE(utf8->Raw().find("╔═══╧═══╗"), std::string::npos);
  EXPECT_NE(cp437->Raw().find("\xC9\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xBB"), std::string::npos);
  for (auto* door : {utf8.get(), cp437.get()}) {
    door->Send("\r");
    ASSERT_TRUE(door->WaitForText("Press any key"));
    LeaveFromARoom(*door);
  }
}

// Where the sysop has decided with DOORKIT_UTF8 the door asks the terminal
// nothing: no caller waits for an answer or sees the probe's characters.
// Where the sysop has decided, the terminal is asked what it is, never which
// character set it speaks.
TEST_F(TavernRun, WhereTheSysopHasDecidedTheCharacterSetTheTerminalIsNotAskedForIt) {
  struct Case {
    const char* variable;
    bool cp437Terminal;
    std::string signBytes;  // of the sign's top of the lamp, as sent
  };
  const Case cases[] = {
      {"DOORKIT_UTF8=1", false, "╔═══╧═══╗"},
      {"DOORKIT_UTF8=0", true, "\xC9\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xBB"},
  };
  for (const Case& c : cases) {
    auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, c.cp437Terminal, {c.variable});
    EXPECT_EQ(door->Raw().find("\xC3\xA9\x1b[c"), std::string::npos) << c.variable;
    EXPECT_NE(door->Raw().find("\x1b[c\x1b[6n"), std::string::npos) << c.variable;
    door->Send("a");
    ASSERT_TRUE(WaitForPrompt(*door)) << door->Screen();
    EXPECT_EQ(door->Row(6), "            ╔═══╧═══╗") << c.variable;
    EXPECT_NE(door->Raw().find(c.signBytes), std::string::npos) << c.variable;
    door->Send("c");
    ASSERT_TRUE(door->WaitForText("Press any key"));
    LeaveFromARoom(*door);
  }
}

// Where the sysop has said both what the terminal speaks and what it is,
// the terminal is asked nothing, and CTerm's flag is on from the start.
TEST_F(TavernRun, WhereTheSysopHasSaidItAllTheTerminalIsAskedNothing) {
  auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, true, {"DOORKIT_UTF8=0", "DOORKIT_TERMINAL=cterm:1.332"});
  EXPECT_EQ(door->Raw().find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(door->Raw().find("\x1b[c"), std::string::npos);
  EXPECT_TRUE(door->Raw().starts_with("\x1b[=4h"));
  Leave(*door);
}

TEST_F(TavernRun, NoAtThePromptStopsTheSign) {
  auto door = Start(1);
  door->Send("a");
  ASSERT_TRUE(WaitForPrompt(*door));
  door->Send("n");
  ASSERT_TRUE(door->WaitForText("Press any key")) << door->Screen();
  EXPECT_EQ(door->Screen().find("-More-"), std::string::npos);
  EXPECT_EQ(door->Screen().find("13. Mind"), std::string::npos);
  LeaveFromARoom(*door);
}

TEST_F(TavernRun, APlainTextCallerGetsThePlainSign) {
  auto door = Start(0);
  door->Send("a");
  ASSERT_TRUE(WaitForPrompt(*door));
  EXPECT_EQ(door->Row(24), "-More- (Y)es, (N)o, (C)ontinuous?");
  EXPECT_EQ(door->CellAttr(24, 1), 7);
  EXPECT_EQ(door->Raw().find("\x1b[44m"), std::string::npos);
  door->Send("c");
  ASSERT_TRUE(door->WaitForText("Press any key"));
  EXPECT_EQ(door->Raw().find("SAUCE"), std::string::npos);
  EXPECT_NE(FindRow(*door, "  Painted by Maren Holt of Ember & Ash, 2026."), 0) << door->Screen();
  LeaveFromARoom(*door);
}

// In both modes the sign's SAUCE record stays in the file.
TEST_F(TavernRun, NoSauceReachesTheCallerInEitherMode) {
  for (const DoorMode& mode : doorModes) {
    auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, true, {mode.variable});
    door->Send("a");
    ASSERT_TRUE(WaitForPrompt(*door)) << door->Screen();
    door->Send("c");
    ASSERT_TRUE(door->WaitForText("Press any key")) << mode.name << "\n" << door->Screen();
    EXPECT_EQ(door->Raw().find("SAUCE"), std::string::npos) << mode.name;
    EXPECT_EQ(door->Raw().find("Maren Holt    "), std::string::npos) << mode.name;
    EXPECT_NE(FindRow(*door, "  Painted by Maren Holt of Ember & Ash, 2026."), 0) << mode.name;
    LeaveFromARoom(*door);
  }
}

// A plain caller's terminal gets ASCII for the guest book's box, unless the
// sysop says otherwise; an ANSI caller gets its CP437 lines.
TEST_F(TavernRun, APlainCallerGetsAsciiForTheBoxesUnlessTheSysopSaysOtherwise) {
  std::filesystem::create_directory(doorDir.Path("data"));
  std::ofstream(doorDir.Path("data/guestbook.txt")) << "Ann\n";
  const struct {
    int emulation;
    const char* variable;
    const char* top;
  } cases[] = {
      {0, "DOORKIT_ASCII=1", "  +------- Last to sign the book --------+"},
      {0, "DOORKIT_ASCII=0", "  ┌─────── Last to sign the book ────────┐"},
      {1, "DOORKIT_ASCII=1", "  ┌─────── Last to sign the book ────────┐"},
  };
  for (const auto& c : cases) {
    auto door = StartWith("DOOR32.SYS", Door32(60, c.emulation), 24, true, {c.variable});
    door->Send("s");
    ASSERT_TRUE(door->WaitForText("Your name:")) << door->Screen();
    EXPECT_NE(FindRow(*door, c.top), 0) << c.variable << "\n" << door->Screen();
    // What went over the link: ASCII alone, where the stand-ins are on.
    if (c.emulation == 0 && std::string(c.variable).ends_with("1")) {
      for (char byte : door->Raw()) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << c.variable;
    }
    door->Send("\r");
    ASSERT_TRUE(door->WaitForText("Press any key"));
    LeaveFromARoom(*door);
  }
}

TEST_F(TavernRun, SignsTheGuestBookWithAnEditedLine) {
  auto door = Start(1);
  door->Send("s");
  ASSERT_TRUE(door->WaitForText("Your name: jcaller")) << door->Screen();
  door->Send(std::string(7, '\x7f') + "jANE o'DOE!\r");
  ASSERT_TRUE(door->WaitForText("The innkeeper writes: Jane O'doe")) << door->Screen();
  door->Send("x");
  ASSERT_TRUE(door->WaitForText("Your choice:"));
  door->Send("t");
  ASSERT_TRUE(door->WaitForText("minutes left.")) << door->Screen();
  LeaveFromARoom(*door);
}

// A name kept in the book gets a few bars of music on SyncTERM, and not a
// byte of them anywhere else.
TEST_F(TavernRun, SigningTheGuestBookPlaysAFewBarsOnCTermAlone) {
  for (const bool cterm : {true, false}) {
    asCTerm = cterm;
    auto door = Start(1);
    door->Send("s");
    ASSERT_TRUE(door->WaitForText("Your name: jcaller")) << door->Screen();
    door->Send("\r");
    ASSERT_TRUE(door->WaitForText("Press any key")) << door->Screen();
    EXPECT_EQ(door->Raw().find("\x1b[|MBT180 L16 O4 C E G > C8 < G8 C4\x0e") != std::string::npos, cterm);
    EXPECT_EQ(door->Raw().find("\x1b[|") != std::string::npos, cterm);
    if (cterm) {
      EXPECT_NE(door->AsCTermShowsIt().Text().find("The innkeeper writes: jcaller"), std::string::npos);
    }
    LeaveFromARoom(*door);
  }
}

// A UTF-8 caller's accented name is echoed, kept (as CP437, one byte a
// letter) and shown to the next caller as it was typed; the signing goes to
// the sysop's log.
TEST_F(TavernRun, KeepsAUtf8CallersAccentedName) {
  const std::string log = dir.Path("tavern.log");
  for (int caller = 0; caller < 2; ++caller) {
    auto door = StartWith("DOOR32.SYS", Door32(60, 1), 24, false, {"DOORKIT_LOG=" + log});
    door->Send("s");
    ASSERT_TRUE(door->WaitForText("Your name: jcaller")) << door->Screen();
    if (caller == 1) {
      EXPECT_NE(door->Screen().find("│  José Müller Ñu "), std::string::npos) << door->Screen();
      door->Send("\x1b");
      ASSERT_TRUE(door->WaitForText("Press any key"));
      LeaveFromARoom(*door);
      break;
    }
    door->Send(std::string(7, '\x7f') + "José Müller Ñu");
    ASSERT_TRUE(door->WaitForText("Your name: José Müller Ñu")) << door->Screen();
    door->Send("\r");
    ASSERT_TRUE(door->WaitForText("The innkeeper writes: José Müller Ñu")) << door->Screen();
    door->Send("x");
    ASSERT_TRUE(door->WaitForText("Your choice:"));
    Leave(*door);
  }
  std::ifstream book(doorDir.Path("data/guestbook.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(book), {}), "Jos\x82 M\x81ller \xA5u\n");
  std::ifstream written(log, std::ios::binary);
  const std::string lines(std::istreambuf_iterator<char>(written), {});
  EXPECT_NE(lines.find(" node 1 jcaller: signed the guest book as Jos\x82 M\x81ller \xA5u\n"), std::string::npos)
      << lines;
}

// An alias from the drop file that holds a window-title sequence, a clear,
// a bell and a pipe code: every place the door shows it (the status row,
// the name field, the book, the next caller's list of guests) shows it as
// typed with "?" for each control byte, and no byte of it reaches the
// terminal or the sysop's log as a control.
TEST_F(TavernRun, AnAliasFromOutsideIsShownAsTextAndNeverObeyed) {
  const std::string alias = "\x1b]0;owned\a\x1b[2J|14Mal";
  const std::string shown = "?]0;owned??[2J|14Mal";
  const std::string log = dir.Path("tavern.log");
  for (const int emulation : {1, 0}) {
    const std::string drop = DropFileText(DropFormat::door32, {.alias = alias, .name = "Mal Ory", .emulation = emulation});
    auto door = StartWith("DOOR32.SYS", drop, 24, false, {"DOORKIT_LOG=" + log});
    EXPECT_EQ(door->Row(1).find(" " + shown + "  |  "), 0u) << door->Screen();
    door->Send("s");
    ASSERT_TRUE(door->WaitForText("Your name: " + shown)) << door->Screen();
    door->Send("\r");
    ASSERT_TRUE(door->WaitForText("The innkeeper writes: " + shown)) << door->Screen();
    door->Send("x");
    // Back at the menu (the prompt drawn afresh, the cursor after it).
    ASSERT_TRUE(door->WaitUntil([&] {
      const std::string screen = door->Screen();
      return screen.find("Press any key") == std::string::npos && screen.find("Leave the tavern") != std::string::npos;
    })) << door->Screen();
    door->Send("s");
    // The next visit's list of guests shows the name as typed.
    ASSERT_TRUE(door->WaitForText("  " + shown + " ")) << door->Screen();
    door->Send("\x1b");
    ASSERT_TRUE(door->WaitForText("Press any key"));
    LeaveFromARoom(*door);
    const std::string& raw = door->Raw();
    EXPECT_EQ(raw.find("\x1b]"), std::string::npos) << "emulation " << emulation;
    EXPECT_EQ(raw.find('\a'), std::string::npos) << "emulation " << emulation;
    EXPECT_EQ(raw.find("\x1b[2J|14"), std::string::npos) << "emulation " << emulation;
  }
  std::ifstream written(log, std::ios::binary);
  const std::string lines(std::istreambuf_iterator<char>(written), {});
  EXPECT_NE(lines.find(": signed the guest book as  ]0;owned  [2J|14Mal\n"), std::string::npos) << lines;
  for (char c : lines) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << lines;
}

// Callers on two nodes at once sign the book; the next caller, on a third
// node, is shown both names.
TEST_F(TavernRun, TheGuestBookKeepsItsNamesForTheNextCallerOnAnyNode) {
  auto first = Start(1);
  auto second = Start(1);
  for (auto* door : {first.get(), second.get()}) door->Send("s");
  for (auto* door : {first.get(), second.get()})
    ASSERT_TRUE(door->WaitForText("Your name: jcaller")) << door->Screen();
  first->Send(std::string(7, '\x7f') + "ann of node one\r");
  second->Send(std::string(7, '\x7f') + "bob of node two\r");
  for (auto* door : {first.get(), second.get()}) ASSERT_TRUE(door->WaitForText("Press any key")) << door->Screen();
  for (auto* door : {first.get(), second.get()}) LeaveFromARoom(*door);

  auto third = Start(1);
  third->Send("s");
  ASSERT_TRUE(third->WaitForText("Your name:")) << third->Screen();
  const std::string screen = third->Screen();
  const std::size_t ann = screen.find("│  Ann Of Node One ");
  const std::size_t bob = screen.find("│  Bob Of Node Two ");
  EXPECT_NE(ann, std::string::npos) << screen;
  EXPECT_NE(bob, std::string::npos) << screen;
  third->Send("\r");
  ASSERT_TRUE(third->WaitForText("Press any key"));
  LeaveFromARoom(*third);
}

TEST_F(TavernRun, ItsPagesAreAsLongAsTheCallersWindow) {
  // A 20-row caller sees the sign from its top line down to the prompt.
  auto small = Start(1, 20);
  small->Send("a");
  ASSERT_TRUE(WaitForPrompt(*small, 20)) << small->Screen();
  EXPECT_EQ(small->Row(1), title);
  small->Send("c");
  ASSERT_TRUE(small->WaitForText("Press any key"));
  LeaveFromARoom(*small);

  // A 50-row caller sees the whole sign on one page, without a prompt.
  auto large = Start(1, 50);
  large->Send("a");
  ASSERT_TRUE(large->WaitForText("Press any key")) << large->Screen();
  EXPECT_EQ(large->Raw().find("-More-"), std::string::npos);
  EXPECT_EQ(large->Row(1), title);
  LeaveFromARoom(*large);
}

TEST_F(TavernRun, CursorKeysDoNothingInItsMenuAndEditTheGuestBooksName) {
  auto door = Start(1);
  // Delete and Page Down have the values of "S" and "Q".
  door->Send("\x1b[3~\x1b[6~");
  door->Settle(0.3);
  EXPECT_FALSE(door->Exited());
  EXPECT_EQ(door->Screen().find("Your name:"), std::string::npos) << door->Screen();
  door->Send("s");
  ASSERT_TRUE(door->WaitForText("Your name: jcaller"));
  // In the name's field Left and Delete edit (the last letter goes), Up
  // does nothing; none of them is a letter ("K", "H", "S").
  door->Send("\x1b[D\x1b[A\x1b[3~\r");
  ASSERT_TRUE(door->WaitForText("The innkeeper writes: jcalle")) << door->Screen();
  EXPECT_EQ(door->Screen().find("The innkeeper writes: jcaller"), std::string::npos) << door->Screen();
  EXPECT_EQ(FindRow(*door, "khs"), 0);
  LeaveFromARoom(*door);
}

TEST_F(TavernRun, ACallerOfAWwivBoardGetsTheirMinutes) {
  // WWIV writes the seconds left on line 16 of CHAIN.TXT as "    3600.00".
  std::ifstream in(std::string(FIXTURE_DIR) + "/wwiv/chain.txt");
  std::string chain((std::istreambuf_iterator<char>(in)), {});
  auto door = StartWith("chain.txt", chain);
  EXPECT_TRUE(door->Row(1).starts_with(" JCALLER  |  60 minutes left ")) << door->Screen();
  Leave(*door);
}

}  // namespace
