// The door author guide's examples: quoted in the guide as the files are,
// and run as a caller sees them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

// Runs the guide's example programs on a test terminal and compares the resulting screen, colours,
// cursor and files with what a caller should get; one test instead searches the guide for their
// source text. A typical test makes a fresh directory, has StartExample write the drop file and
// launch the program, waits for a text, and only then reads rows and cells, because the door draws
// while the test runs. Keys go in through Send, and ExpectEnded closes the visit by demanding the
// exit status, restored terminal modes and a silent standard error. Many tests repeat this over
// doorModes, with a new directory per mode so that files left by one run cannot affect the next.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An example door in `dir`, on a DOOR32.SYS caller, in `mode`.
std::unique_ptr<DoorTerminal> StartExample(const char* program, TempDir& dir, const DoorMode& mode,
                                           int emulation = 1, bool cp437 = false) {
  // The drop file must be in place before the door starts, since the command names it. Its
  // relative name works because the door's working directory is this same one.
  dir.Write("DOOR32.SYS", Door32(60, emulation));
  DoorOptions options;
  options.cp437 = cp437;
  options.command = {program, "DOOR32.SYS"};
  options.workDir = dir.path;
  // The mode is already a whole NAME=value pair, such as DOORKIT_EFFICIENT=1, so it goes into the
  // environment as it stands.
  options.environment = {mode.variable};
  return std::make_unique<DoorTerminal>(options);
}

TEST(GuideExamples, TheGuideQuotesEachExampleAsTheTestsBuildIt) {
  const std::string guide = Contents(std::string(DOCS_DIR) + "/door-authors.md");
  for (const char* example : {"clock.cpp", "quiz.cpp", "bet.cpp", "menu.cpp", "hotkeys.cpp", "note.cpp", "scores.cpp", "popup.cpp", "title.cpp", "daily.cpp", "shop.cpp", "settings.cpp", "chat.cpp", "league.cpp", "fanfare.cpp", "clicks.cpp"}) {
    const std::string code = Contents(std::string(DOCS_DIR) + "/examples/" + example);
    ASSERT_FALSE(code.empty()) << example;
    EXPECT_NE(guide.find("```cpp\n" + code + "```"), std::string::npos) << example;
  }
}

TEST(GuideExamples, TheQuizTakesAKeyOrTheEndOfItsTime) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto answered = StartExample(GUIDE_QUIZ, dir, mode);
    ASSERT_TRUE(answered->WaitForText("Five seconds:")) << answered->Screen() << answered->Diagnostics();
    answered->Send("a");
    ExpectEnded(*answered, 0, mode.name);
    EXPECT_NE(answered->Screen().find("Right: the troll."), std::string::npos) << answered->Screen();
    auto silent = StartExample(GUIDE_QUIZ, dir, mode);
    ASSERT_TRUE(silent->WaitForText("Five seconds:")) << silent->Screen();
    ASSERT_TRUE(silent->WaitForExit(10)) << silent->Screen();
    EXPECT_GE(silent->SecondsToExit(), 4.9);
    EXPECT_NE(silent->Screen().find("Too slow: the troll was bigger."), std::string::npos) << silent->Screen();
  }
}

TEST(GuideExamples, TheClockTicksUntilAKey) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_CLOCK, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Press any key to go on.")) << door.Screen() << door.Diagnostics();
    // The clock is the last thing on the row: 79 characters mean that the 8 of hh:mm:ss, from
    // index 71 to 78, have all arrived. Taking the substring earlier could cut the time short, or
    // throw if the row were under 71 characters long.
    ASSERT_TRUE(door.WaitUntil([&] { return door.Row(1).size() == 79; })) << door.Screen();
    const std::string first = door.Row(1).substr(71);
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first[2], ':');
    // Index 71 of the row's text is column 72 of the screen, because CellAttr counts columns from
    // 1. 0x1F is bright white on blue.
    EXPECT_EQ(door.CellAttr(1, 72), 0x1F) << mode.name;
    // A second later the clock shows another time, and the cursor is back
    // after the prompt.
    EXPECT_TRUE(door.WaitUntil([&] { return door.Row(1).substr(71) != first; }, 3)) << mode.name;
    // The prompt has 23 characters, so the cursor belongs in column 24. Drawing the time at the
    // far right must not leave it there.
    EXPECT_EQ(door.CursorY(), 1);
    EXPECT_EQ(door.CursorX(), 24);
    door.Send("x");
    ExpectEnded(door, 0, mode.name);
    // The example prints the key as a number: 'x' is 120 in ASCII.
    EXPECT_NE(door.Screen().find("You pressed 120."), std::string::npos) << door.Screen();
  }
}

TEST(GuideExamples, TheBetIsCheckedInItsField) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_BET, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Your bet:")) << door.Screen() << door.Diagnostics();
    // The field drawn in its colours, the cursor at its start.
    EXPECT_TRUE(door.WaitUntil([&] {
      // "You have 500 gold. Your bet: " takes 29 columns, so the field starts in column 30. Column
      // 35, still empty, must have the field's colour too, which shows that the field is painted
      // beyond the cursor.
      return door.CellAttr(1, 35) == 0x1F && door.CursorX() == 30 && door.CursorY() == 1;
    })) << mode.name << "\n" << door.Screen();
    // The letter is refused as it is typed, so 9x99 leaves 999 in the field. That is more than the
    // 500 gold held, and Enter brings the message instead of ending the input.
    door.Send("9x99\r");
    ASSERT_TRUE(door.WaitForText("You have only 500 gold.")) << door.Screen();
    EXPECT_EQ(door.Row(1), "You have 500 gold. Your bet: 999");
    // The refused bet stays in the field for editing: three backspaces take away 999 before 42 is
    // typed.
    door.Send("\b\b\b42\r");
    ExpectEnded(door, 0, mode.name);
    EXPECT_EQ(door.Row(3), "You bet 42 gold.") << door.Screen();
    EXPECT_EQ(door.Row(2), "") << door.Screen();  // the message gone
  }
}

TEST(GuideExamples, TheMenusBarMovesAndTakes) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_MENU, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Quit the game")) << door.Screen() << door.Diagnostics();
    // The bar is drawn last, over the first item.
    ASSERT_TRUE(door.WaitUntil([&] { return door.Row(2) == "  Fight the troll" && door.CellAttr(2, 3) == 0x1F; }))
        << mode.name << "\n" << door.Screen();
    // The item without the bar keeps plain light grey on black, 0x07. Column 3 is the first letter
    // of an item, after its two leading spaces.
    EXPECT_EQ(door.CellAttr(3, 3), 0x07) << mode.name;
    // ESC [ B is the Down arrow as an ANSI terminal sends it. The bar has moved only when row 3
    // has gained the colour and row 2 has lost it, so both are checked.
    door.Send("\x1b[B");
    ASSERT_TRUE(door.WaitUntil([&] { return door.CellAttr(3, 3) == 0x1F; })) << mode.name;
    EXPECT_EQ(door.CellAttr(2, 3), 0x07) << mode.name;
    door.Send("\r");
    ASSERT_TRUE(door.WaitForText("You chose to Run away.")) << door.Screen();
    door.Send("x");
    ASSERT_TRUE(door.WaitUntil([&] { return door.CellAttr(3, 3) == 0x1F; })) << mode.name;  // the bar stays
    door.Send("q");
    ExpectEnded(door, 0, mode.name);
  }
}

TEST(GuideExamples, TheHotKeyMenuGivesWayToAKey) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32());
  std::string art;
  for (int i = 1; i <= 2000; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "m-=#=- the menu, line " + std::to_string(i) + "\r\n";
  dir.Write("menu.ans", art);
  DoorOptions options;
  options.command = {GUIDE_HOTKEYS, "DOOR32.SYS"};
  options.workDir = dir.path;
  DoorTerminal door(options);
  door.Send("s");  // typed ahead, by a caller who knows the menu
  ASSERT_TRUE(door.WaitForText("You look at the scores.")) << door.Screen() << door.Diagnostics();
  // The raw output is searched, not the screen: a last line that was sent and then cleared or
  // scrolled away would be missing from the screen but still found here.
  EXPECT_EQ(door.Raw().find("line 2000"), std::string::npos);  // the rest never sent
  door.Send("x");
  door.Send("q");
  ExpectEnded(door, 0);
}

TEST(GuideExamples, TheNoteIsWrittenWrappedAndKept) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_NOTE, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Leave a note")) << door.Screen() << door.Diagnostics();
    // Row 3, column 3 is the first cell of the note, inside a margin of two spaces. Waiting for
    // the cursor makes sure the editor is ready before the text is typed.
    ASSERT_TRUE(door.WaitUntil([&] { return door.CursorY() == 3 && door.CursorX() == 3; }));
    // The text holds no Enter, so the break between the rows can only come from the wrapping. The
    // closing 0x1A is Ctrl-Z, which ends the note.
    door.Send("The ale in the tavern has gone flat again, and the bard sings off key.\x1a");
    ExpectEnded(door, 0, mode.name);
    // The first row holds 50 characters after its margin. Adding " bard" would make 55, so the
    // whole word moves down, not a part of it.
    EXPECT_EQ(door.Row(3), "  The ale in the tavern has gone flat again, and the") << door.Screen();
    EXPECT_EQ(door.Row(4), "  bard sings off key.") << door.Screen();
    EXPECT_EQ(door.CellAttr(4, 3), 0x1F);
    // The file has the caller's alias, then the note broken where the screen broke it, but without
    // the two spaces of margin.
    EXPECT_EQ(Contents(dir.Path("notes.txt")),
              "jcaller:\nThe ale in the tavern has gone flat again, and the\nbard sings off key.\n");
  }
}

TEST(GuideExamples, TheScoresStandInTheirColumns) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_SCORES, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Press any key to go on.")) << door.Screen() << door.Diagnostics();
    // Only the first digit of the minutes is compared. It stands in column 11, the cell whose
    // yellow is checked below.
    EXPECT_TRUE(door.Row(1).starts_with(" jcaller  6")) << door.Row(1);
    EXPECT_EQ(door.CellAttr(1, 1), 0x1F) << mode.name;
    EXPECT_EQ(door.CellAttr(1, 11), 0x1E) << mode.name;  // the minutes: yellow, still on blue
    EXPECT_EQ(door.CellAttr(1, 80), 0x1F) << mode.name;  // all 80 columns
    // The title has 24 characters, so centring it in 80 columns leaves (80 - 24) / 2 = 28 spaces
    // before it.
    EXPECT_EQ(door.Row(2), std::string(28, ' ') + "The richest in the realm");
    // 5000000000 does not fit in 32 bits, so this row also shows that large scores come through
    // whole. The scores are set to the right, with their last digit in column 36.
    EXPECT_EQ(door.Row(4), "Maren                     5000000000    12 turns");
    EXPECT_EQ(door.Row(6), "Ysolde                           950    30 turns");
    EXPECT_EQ(door.CellAttr(4, 36), 0x0F) << mode.name;
    door.Send("x");
    ExpectEnded(door, 0, mode.name);
  }
}

TEST(GuideExamples, ThePopUpClosesOntoTheListItCovered) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    // The example sends its boxes as CP437, to a CP437 terminal.
    auto started = StartExample(GUIDE_POPUP, dir, mode, 1, true);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Press any key for the news.")) << door.Screen() << door.Diagnostics();
    EXPECT_EQ(door.Row(1), "╔════════ Top three ═════════╗");
    EXPECT_EQ(door.Row(2), "║ 1. Maren   5000 gold       ║");
    // The text waited for may arrive before the last of the drawing. The picture taken below is
    // what the closed window is compared with, so the output is given time to come to rest first.
    door.Settle(0.05);
    std::vector<std::string> rows;
    std::vector<int> attrs;
    for (int row = 1; row <= 7; ++row) {
      rows.push_back(door.Row(row));
      // Colours are stored row by row, 80 to a row, so the cell at row 4, column 22 has index 3 *
      // 80 + 21 = 261. The comparison at the end uses the same formula and must change with this
      // loop.
      for (int column = 1; column <= 80; ++column) attrs.push_back(door.CellAttr(row, column));
    }
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("A dragon was seen")) << door.Screen();
    EXPECT_NE(door.Row(4).find("│ A dragon was seen over the hills."), std::string::npos) << door.Screen();
    // 0x4E is yellow on red, the window's own colour, at a cell the list had before. It proves
    // that the window really covered something that then had to be put back.
    EXPECT_EQ(door.CellAttr(4, 22), 0x4E) << mode.name;
    door.Send("x");
    ExpectEnded(door, 0, mode.name);
    EXPECT_NE(door.Screen().find("Goodbye."), std::string::npos) << door.Screen();
    for (int row = 1; row <= 7; ++row) {
      EXPECT_EQ(door.Row(row), rows[static_cast<std::size_t>(row - 1)]) << mode.name << ", row " << row;
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(door.CellAttr(row, column), attrs[static_cast<std::size_t>((row - 1) * 80 + column - 1)])
            << mode.name << ", row " << row << ", column " << column;
    }
  }
  // A plain caller: the box in ASCII, and no window.
  TempDir dir;
  // Emulation 0 in the drop file makes the caller a plain one. The terminal still takes CP437, so
  // the ASCII frame must come from the missing ANSI and not from the character set.
  auto started = StartExample(GUIDE_POPUP, dir, doorModes[0], 0, true);
  DoorTerminal& door = *started;
  ASSERT_TRUE(door.WaitForText("Press any key for the news.")) << door.Screen() << door.Diagnostics();
  EXPECT_EQ(door.Row(1), "+======== Top three =========+");
  EXPECT_EQ(door.Row(2), "| 1. Maren   5000 gold       |");
  door.Send("x");
  ExpectEnded(door, 0, "plain");
  EXPECT_EQ(door.Screen().find("dragon"), std::string::npos);
}

// The smith's wares pop up over the forest; Down and Enter buy the lantern,
// and every cell of the forest is back as it was; a plain caller gets the
// lettered list.
// The settings example: its file read, a value left out at its default, a
// missing file told in the log with every default.
TEST(GuideExamples, TheSettingsComeFromTheDoorsIniFile) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: none
    const char* monster;
    const char* fights;
    const char* logged;
  };
  const Case cases[] = {
      {"a file", "[monster]\nname = a red dragon\nstrength = 40\n", "You meet a red dragon, of strength 40.",
       "Fights left today: 10", ""},
      {"no file", nullptr, "You meet a cave troll, of strength 12.", "Fights left today: 10",
       "game.ini cannot be read: the defaults are used"},
      // The sysop's bar and escape are text: shown as typed, the escape as
      // "?", and the colour after the name the example's own.
      {"a code in the name", "[monster]\nname = a |14yellow\x1b[2J troll\n",
       "You meet a |14yellow?[2J troll, of strength 12.", "Fights left today: 10", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.file != nullptr) dir.Write("game.ini", c.file);
    auto started = StartExample(GUIDE_SETTINGS, dir, doorModes[0]);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForExit(10)) << c.name;
    EXPECT_EQ(door.ExitStatus(), 0) << c.name;
    EXPECT_EQ(door.Row(1), c.monster) << c.name;
    EXPECT_EQ(door.Row(2), c.fights) << c.name;
    EXPECT_NE(door.Diagnostics().find(c.logged), std::string::npos) << c.name << ": " << door.Diagnostics();
    EXPECT_EQ(door.CellAttr(1, 10), 0x0C) << c.name;  // the name in light red, as the example writes it
  }
}

TEST(GuideExamples, ThePopUpMenuBuysAndPutsTheForestBack) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_SHOP, dir, mode, 1, true);
    DoorTerminal& door = *started;
    // The whole menu, not only its frame's top (a slow door draws in pieces):
    // the items around the bar, then the bar's own item.
    ASSERT_TRUE(door.WaitUntil([&] {
      const std::string screen = door.Screen();
      return screen.find("Rope, 50 feet") != std::string::npos && screen.find("A short sword") != std::string::npos;
    })) << door.Screen() << door.Diagnostics();
    const int top = [&] {
      for (int row = 1; row <= 24; ++row)
        if (door.Row(row).find("The smith") != std::string::npos) return row;
      return 0;
    }();
    EXPECT_EQ(top, 10) << door.Screen();  // centred: five rows tall
    EXPECT_NE(door.Row(top + 1).find("A short sword"), std::string::npos) << door.Screen();
    door.Send("\x1b[B\r");
    ASSERT_TRUE(door.WaitForText("You buy A lantern.")) << door.Screen();
    for (int row = 1; row <= 10; ++row)
      EXPECT_EQ(door.Row(row), ".......................... the forest ..........................") << row;
    EXPECT_EQ(door.Row(11), "") << door.Screen();
    EXPECT_EQ(door.CellAttr(10, 1), 0x02) << mode.name;
    ExpectEnded(door, 0, mode.name);
  }
  TempDir dir;
  auto started = StartExample(GUIDE_SHOP, dir, doorModes[0], 0, true);
  DoorTerminal& door = *started;
  ASSERT_TRUE(door.WaitForText("[R] Rope, 50 feet")) << door.Screen();
  EXPECT_NE(door.Screen().find("The smith\n[S] A short sword\n[L] A lantern\n"), std::string::npos) << door.Screen();
  door.Send("r");
  ASSERT_TRUE(door.WaitForText("You buy Rope, 50 feet.")) << door.Screen();
  ExpectEnded(door, 0, "plain");
}

// On libvterm (a terminal that answers, and reports the mouse): the caves
// by a click, then a click on the door's own screen told where it was, a
// release after it nothing; the reports turned off at the end.
TEST(GuideExamples, TheMenuTakesAClickAndTheDoorTellsWhereTheNextWas) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    auto started = StartExample(GUIDE_CLICKS, dir, mode);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("[T] The town")) << door.Screen() << door.Diagnostics();
    EXPECT_NE(door.Raw().find("\x1b[?1000h\x1b[?1006h"), std::string::npos) << mode.name;
    door.Send("\x1b[<0;5;4M");
    ASSERT_TRUE(door.WaitForText("You set off for The caves.")) << door.Screen();
    ASSERT_TRUE(door.WaitForText("Click anywhere")) << door.Screen();
    door.Send("\x1b[<0;42;17M\x1b[<0;42;17m");
    ASSERT_TRUE(door.WaitForText("A click at column 42, row 17.")) << door.Screen();
    ExpectEnded(door, 0, mode.name);
    EXPECT_NE(door.Raw().find("\x1b[?1006l\x1b[?1000l"), std::string::npos) << mode.name;
  }
}

// A hang-up or the board's termination at the menu turns the mouse off,
// and puts CTerm's own font back, as the door's own end does.
TEST(GuideExamples, EveryEndingTurnsTheMouseOffAndPutsTheFontBack) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    for (const char* program : {GUIDE_CLICKS, GUIDE_FANFARE}) {
      const bool clicks = std::string_view(program) == GUIDE_CLICKS;
      TempDir dir;
      dir.Write("DOOR32.SYS", Door32(60, 1));
      DoorOptions options;
      options.command = {program, "DOOR32.SYS"};
      options.workDir = dir.path;
      options.environment = {"DOORKIT_TERMINAL=cterm"};
      DoorTerminal door(options);
      ASSERT_TRUE(door.WaitForText(clicks ? "[T] The town" : "Press any key")) << door.Screen() << door.Diagnostics();
      door.Signal(signal);
      ExpectEnded(door, 0, "a signal");
      const std::string raw = door.Raw();
      if (clicks) {
        EXPECT_GT(raw.rfind("\x1b[?1006l\x1b[?1000l"), raw.rfind("The town")) << signal;
      } else {
        EXPECT_GT(raw.rfind("\x1b[0;0 D"), raw.rfind("Press any key")) << signal;
      }
    }
  }
}

// On CTerm the hall's name in Topaz and the fanfare, drawn as CTerm draws
// them; on another terminal the same welcome and none of it.
TEST(GuideExamples, TheFanfarePlaysOnCTermAlone) {
  for (const DoorMode& mode : doorModes) {
    for (const char* terminal : {"cterm", "other"}) {
      TempDir dir;
      dir.Write("DOOR32.SYS", Door32(60, 1));
      DoorOptions options;
      options.command = {GUIDE_FANFARE, "DOOR32.SYS"};
      options.workDir = dir.path;
      options.environment = {mode.variable, std::string("DOORKIT_TERMINAL=") + terminal};
      DoorTerminal door(options);
      const bool cterm = std::string_view(terminal) == "cterm";
      ASSERT_TRUE(door.WaitForText("Press any key")) << door.Screen() << door.Diagnostics();
      const std::string raw = door.Raw();
      EXPECT_EQ(raw.find("\x1b[0;40 D") != std::string::npos, cterm) << terminal;
      EXPECT_EQ(raw.find("\x1b[|MBT160 L8 O4 C E G > C4\x0e") != std::string::npos, cterm) << terminal;
      EXPECT_EQ(raw.find("\x1b[|") != std::string::npos, cterm) << terminal;
      const doorkit::test::CallerScreen shown = cterm ? door.AsCTermShowsIt() : door.Snapshot();
      EXPECT_EQ(shown.Row(1), "  The Hall of Heroes") << terminal;
      EXPECT_EQ(shown.Row(2), "  Welcome, jcaller.") << terminal;
      EXPECT_EQ(raw.find("\x1b[0;0 D"), std::string::npos) << terminal;
      door.Send("x");
      ExpectEnded(door, 0, mode.name);
      // CTerm's own font back at the end.
      EXPECT_EQ(door.Raw().find("\x1b[0;0 D") != std::string::npos, cterm) << terminal;
    }
  }
}

TEST(GuideExamples, TheTitleScreenShowsItsArtAndNamesItsPainter) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    std::string record = "SAUCE00";
    // Pads a text with spaces to the fixed width of its field, or cuts it there, since the record
    // is read by position. The text is passed by value so that it can be resized.
    const auto field = [&record](std::string text, std::size_t size) {
      text.resize(size, ' ');
      record += text;
    };
    field("Pit of Ashes", 35);
    field("Zandrel", 20);
    field("Ember", 20);
    record += "20261224";
    record += std::string(4, '\0');
    // The length has to be given: the bytes include zeros, and a string made from the bare literal
    // would end at the first of them.
    record += std::string("\x01\x01\x50\x00\x02\x00\x00\x00\x00\x00\x00\x01", 12);
    record += std::string(22, '\0');
    // The parts add up as 7 + 35 + 20 + 20 + 8 + 4 + 12 + 22 = 128, the fixed size of a SAUCE
    // record. A wrong width above would shift all that follows it.
    ASSERT_EQ(record.size(), 128u);
    // Byte 0xDB is the full block in CP437, which the terminal's rows give back as █. The 0x1A
    // marks the end of the art, and the record comes after it as the last 128 bytes of the file.
    dir.Write("title.ans", "\x1b[1;31m\xDB\xDB Pit of Ashes \xDB\xDB\x1b[0m\r\n" + std::string(1, '\x1a') + record);
    auto started = StartExample(GUIDE_TITLE, dir, mode, 1, true);
    DoorTerminal& door = *started;
    ASSERT_TRUE(door.WaitForText("Press any key to go on.")) << door.Screen() << door.Diagnostics();
    EXPECT_EQ(door.Row(1), "██ Pit of Ashes ██");
    EXPECT_EQ(door.Row(3), "\"Pit of Ashes\" by Zandrel of Ember, 2026 (iCE colours)") << door.Screen();
    // The record is for the door to read, not for the caller to see: none of it may be sent, even
    // if it were wiped from the screen afterwards.
    EXPECT_EQ(door.Raw().find("SAUCE"), std::string::npos);
    door.Send("x");
    ExpectEnded(door, 0, mode.name);
  }
}

TEST(GuideExamples, TheDailyTurnsCountByTheDateAndGoToTheLog) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    const std::string log = dir.path + "/door.log";
    // Both visits use one directory, so the second finds what the first left there: 10 - 1 = 9
    // turns, then 10 - 2 = 8. The terminal is made inside the loop, so the first door is gone
    // before the second starts.
    for (int visit = 1; visit <= 2; ++visit) {
      dir.Write("DOOR32.SYS", Door32());
      DoorOptions options;
      options.command = {GUIDE_DAILY, "DOOR32.SYS"};
      options.workDir = dir.path;
      // Sending the log to a file also keeps it off standard error, which ExpectEnded requires to
      // be empty.
      options.environment = {mode.variable, "DOORKIT_LOG=" + log};
      DoorTerminal door(options);
      ASSERT_TRUE(door.WaitForText("Press any key to go on.")) << door.Screen() << door.Diagnostics();
      EXPECT_EQ(door.Row(2), "You have " + std::to_string(10 - visit) + " turns left today.") << door.Screen();
      EXPECT_TRUE(door.Row(1).starts_with("It is ")) << door.Row(1);
      door.Send("x");
      ExpectEnded(door, 0, mode.name);
    }
    const std::string written = Contents(log);
    // Two whole lines: the date and time, the node, the caller, the text.
    ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_NE(written.find(" node 1 jcaller: played a turn, 9 left today\n"), std::string::npos) << written;
    EXPECT_NE(written.find(" node 1 jcaller: played a turn, 8 left today\n"), std::string::npos) << written;
    // In a stamp like "2026-12-24 18:30", index 4 is the dash after the year and index 13 the
    // colon after the hour. This checks the shape of the stamp without depending on the time of
    // the run.
    EXPECT_EQ(written[4], '-');
    EXPECT_EQ(written[13], ':');
  }
}

// Two callers in the chat room, one ANSI and one plain: each sees the
// other, and a line said by one comes to the other at its prompt.
TEST(GuideExamples, TwoCallersInTheChatRoomSeeEachOtherAndTradeALine) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    const auto start = [&](const std::string& alias, int node, int emulation) {
      DoorOptions options;
      // The drop files go into a directory per alias, so that the second caller's does not replace
      // the first's. The working directory stays common to both, which is how the two doors come
      // to share a room.
      options.command = {GUIDE_CHAT, dir.Write(alias + "/DOOR32.SYS",
                                               DropFileText(DropFormat::door32, {.alias = alias,
                                                                                 .name = alias + " Caller",
                                                                                 .emulation = emulation,
                                                                                 .node = node}))};
      options.workDir = dir.path;
      options.environment = {mode.variable};
      return std::make_unique<DoorTerminal>(options);
    };
    auto ann = start("ann", 1, 1);
    ASSERT_TRUE(ann->WaitForText("[Q]uit:")) << ann->Screen() << ann->Diagnostics();
    EXPECT_EQ(ann->Row(1), "Also here: nobody yet");
    auto bob = start("bob", 2, 0);
    ASSERT_TRUE(bob->WaitForText("[Q]uit:")) << bob->Screen() << bob->Diagnostics();
    EXPECT_EQ(bob->Row(1), "Also here: ann");
    // Ann's list was drawn before bob came in, so she has to ask again to see him.
    ann->Send("w");
    ASSERT_TRUE(ann->WaitForText("Also here: bob")) << ann->Screen();
    bob->Send("s");
    ASSERT_TRUE(bob->WaitForText("Say:"));
    bob->Send("Evening, Ann\r");
    ASSERT_TRUE(bob->WaitForText("(heard)")) << bob->Screen();
    // Ann sends no key here: the line must reach her while her door waits at its prompt.
    ASSERT_TRUE(ann->WaitForText("bob: Evening, Ann")) << ann->Screen();
    // The row is searched for because it depends on how much was drawn before. The line has to
    // stand alone on it, not run on from the prompt.
    const int row = [&] {
      for (int r = 1; r <= 24; ++r)
        if (ann->Row(r) == "bob: Evening, Ann") return r;
      return 0;
    }();
    ASSERT_GT(row, 0) << ann->Screen();
    // The prompt comes after the line (a slow door draws them apart).
    EXPECT_TRUE(ann->WaitUntil([&] { return ann->Row(row + 1) == "[S]ay something, [W]ho is here, [Q]uit:"; }))
        << ann->Screen();
    EXPECT_EQ(ann->CellAttr(row, 1), 0x0E) << mode.name;
    ann->Send("q");
    // Waiting for ann's door to end before bob speaks makes the next answer certain: by then she
    // must have left the room.
    ExpectEnded(*ann, 0, mode.name);
    bob->Send("s");
    ASSERT_TRUE(bob->WaitForText("Say:"));
    bob->Send("Ann?\r");
    ASSERT_TRUE(bob->WaitForText("(nobody is here to hear it)")) << bob->Screen();
    bob->Send("q");
    ExpectEnded(*bob, 0, mode.name);
  }
}

// Two boards of the scores league: a caller's score on board one, carried
// as the mailer does, kept by board two's maintenance run once.
TEST(GuideExamples, AScoreOnOneBoardIsKeptOnTheOtherAfterTheMail) {
  TempDir one, two;
  // binkd's folders, as the sysop's configuration names them.
  std::filesystem::create_directories(one.path + "/outbound");
  std::filesystem::create_directories(two.path + "/inbound");
  const auto run = [](TempDir& board, int node, std::vector<std::string> command) {
    DoorOptions options;
    options.command = std::move(command);
    options.workDir = board.path;
    options.environment = {"SCORES_KEY=the league's key", "SCORES_NODE=" + std::to_string(node)};
    auto door = std::make_unique<DoorTerminal>(options);
    EXPECT_TRUE(door->WaitForExit(10)) << door->Screen() << door->Diagnostics();
    EXPECT_EQ(door->ExitStatus(), 0) << door->Screen() << door->Diagnostics();
    return door->Screen();
  };
  one.Write("DOOR32.SYS", Door32());
  const std::string played = run(one, 1, {GUIDE_LEAGUE, "DOOR32.SYS"});
  ASSERT_NE(played.find("You scored "), std::string::npos) << played;
  const std::string score = played.substr(played.find("You scored ") + 11, 3);
  EXPECT_EQ(Contents(one.path + "/mine.txt"), "jcaller " + score + "\n");
  // The mailer: what board one's .flo lists goes to board two's inbound.
  std::ifstream flo(one.path + "/outbound/000100c8.flo");
  std::string line;
  ASSERT_TRUE(std::getline(flo, line));
  ASSERT_EQ(line[0], '^');
  const std::string packet = line.substr(1);
  std::filesystem::copy_file(packet, two.path + "/inbound/" + std::filesystem::path(packet).filename().string());
  EXPECT_NE(run(two, 2, {GUIDE_LEAGUE, "--maintenance"}).find("1 new scores, 0 quarantined"), std::string::npos);
  const std::string scores = Contents(two.path + "/scores.txt");
  EXPECT_TRUE(scores.starts_with("1-")) << scores;
  // The packet's id (sender, epoch, number 1, its code), then the score.
  EXPECT_NE(scores.find("-1-"), std::string::npos) << scores;
  EXPECT_TRUE(scores.ends_with(" jcaller " + score + "\n")) << scores;
  // The mailer sends it again: kept once.
  std::filesystem::copy_file(packet, two.path + "/inbound/" + std::filesystem::path(packet).filename().string());
  EXPECT_NE(run(two, 2, {GUIDE_LEAGUE, "--maintenance"}).find("0 new scores"), std::string::npos);
  EXPECT_EQ(Contents(two.path + "/scores.txt"), scores);
}

}  // namespace
