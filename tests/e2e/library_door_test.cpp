// What linking the kit does to a door's process, as the door author sees
// it: a door's atexit handlers run on every ending the kit makes, in
// ordinary context and after the closing output; the terminal's output
// processing is left as the board set it, so the door's own printf lines
// start at column 1.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "door_terminal.h"
#include "doors.h"
#include "screen_cells.h"
#include "temp_dir.h"

namespace {

std::string Saved(const TempDir& dir) {
  std::ifstream in(dir.Path("saved"));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Ending {
  const char* name;
  const char* mode;
  int minutes;
  bool pipes;
  bool faketime;
  std::function<void(DoorTerminal&)> act;
  int status;
  const char* saved;
};

TEST(DoorData, EveryEndingRunsTheDoorsAtexitHandlersAfterTheClosingOutput) {
  const char* ordinary = "saved in ordinary context at column 1\n";
  auto playing = [](DoorTerminal& d) { ASSERT_TRUE(d.WaitForText("Playing")); };
  const Ending endings[] = {
      {"Enter, then the door's own return", "enter", 60, false, false,
       [&](DoorTerminal& d) { playing(d); d.Send("\r"); }, 0, ordinary},
      {"EndSession through a spare hook", "spare", 60, false, false, nullptr, 0, ordinary},
      {"hang-up while waiting", "wait", 60, false, false,
       [&](DoorTerminal& d) { playing(d); d.Signal(SIGHUP); }, 0, ordinary},
      {"termination while waiting", "wait", 60, false, false,
       [&](DoorTerminal& d) { playing(d); d.Signal(SIGTERM); }, 0, ordinary},
      {"hang-up in the middle of a display", "display", 60, false, false,
       [&](DoorTerminal& d) {
         // In what has come, not on the screen: efficient mode's blocks
         // scroll the screen past it between two looks.
         d.WaitUntil([&] { return d.Raw().find("art line 900") != std::string::npos; });
         d.Signal(SIGHUP);
       },
       0, ordinary},
      {"the board closes the pseudo-terminal", "wait", 60, false, false,
       [&](DoorTerminal& d) { playing(d); d.CloseLink(); }, 0, nullptr},
      {"the end of input on a pipe", "wait", 60, true, false,
       [&](DoorTerminal& d) { playing(d); d.CloseInput(); }, 0, ordinary},
      {"time run out", "wait", 0, false, false, nullptr, 0, ordinary},
      {"180 seconds without a key", "wait", 60, false, true, nullptr, 0, ordinary},
      {"a run-time I/O error", "missing", 60, false, false, nullptr, 2, ordinary},
  };
  FaketimeCases faketime;
  for (const DoorMode& mode : doorModes)
  for (const Ending& e : endings) {
    if (!faketime.CanRun(e.faketime, e.name)) continue;
    const std::string what = std::string(e.name) + " in " + mode.name;
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(e.minutes));
    std::string art;
    for (int line = 0; line < 2000; ++line) art += "art line " + std::to_string(line) + "\r\n";
    dir.Write("big.asc", art);
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", e.mode};
    options.workDir = dir.path;
    options.pipes = e.pipes;
    options.environment.push_back(mode.variable);
    if (e.faketime) SpeedUpTime(options);
    DoorTerminal door(options);
    if (e.act) e.act(door);
    if (e.saved == nullptr) {
      // A closed pseudo-terminal leaves no screen to be at column 1 of, and
      // no terminal to find the modes of.
      ASSERT_TRUE(door.WaitForExit(20)) << what;
      EXPECT_EQ(door.ExitStatus(), e.status) << what;
      EXPECT_EQ(Saved(dir).rfind("saved in ordinary context", 0), 0u) << what << ": " << Saved(dir);
    } else {
      ExpectEnded(door, e.status, what);
      EXPECT_EQ(Saved(dir), e.saved) << what;
    }
  }
  faketime.SkipIfAnyNotRun();
}

// The door's choice, and the sysop's variable, which wins either way.
TEST(EfficientMode, TheSysopsVariableWinsOverTheDoorsChoice) {
  struct Case {
    const char* doorChooses;  // the library door's mode argument
    const char* variable;     // nullptr: not set
    const char* inForce;
  };
  const Case cases[] = {
      {"default", nullptr, "default"},
      {"efficient", nullptr, "efficient"},
      {"default", "DOORKIT_EFFICIENT=1", "efficient"},
      {"default", "DOORKIT_EFFICIENT=yes", "efficient"},
      {"efficient", "DOORKIT_EFFICIENT=0", "default"},
      {"efficient", "DOORKIT_EFFICIENT=off", "default"},
      {"efficient", "DOORKIT_EFFICIENT=maybe", "efficient"},
      {"default", "DOORKIT_EFFICIENT=", "default"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.doorChooses) + " with " + (c.variable ? c.variable : "nothing set");
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", c.doorChooses};
    options.workDir = dir.path;
    if (c.variable != nullptr) options.environment.push_back(c.variable);
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("in force")) << what;
    EXPECT_EQ(door.Row(1), std::string("Playing") + c.inForce + " mode in force") << what;
    door.Send("\r");
    ExpectEnded(door, 0, what);
  }
}

// The door's last work after CloseSession runs to its end though a hang-up
// has come and the grace time has passed: its writes, a display, its data
// read and changed. Only its next wait for a key, with nobody to answer,
// ends it.
TEST(DoorData, AfterCloseSessionAHangUpLetsTheDoorsLastWorkRunToItsEnd) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    dir.Write("big.asc", "the art\r\n");
    dir.Write("book", "kept before\n");
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", "closed"};
    options.workDir = dir.path;
    options.environment.push_back(mode.variable);
    DoorTerminal door(options);
    ExpectEnded(door, 0, mode.name);
    EXPECT_NE(door.Screen().find("Saving\nthe art"), std::string::npos) << mode.name << "\n" << door.Screen();
    std::ifstream book(dir.Path("book"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(book), {}),
              "kept before\nsaved after the session was closed\n")
        << mode.name;
    EXPECT_EQ(Saved(dir), "saved in ordinary context at column 1\n") << mode.name;
  }
}

// The terminal's answer to the character-set probe, in the forms a real
// terminal or link may give it: a report of any length is the terminal's,
// never keys; an ESC typed before it stays a key; a late one types nothing.
TEST(Probe, TheTerminalsAnswerIsNeverTheCallersKeys) {
  struct Case {
    const char* name;
    std::function<std::string(std::string_view)> answer;
    double delay;
    const char* told;
    const char* keys;  // what the door saw typed, Enter aside
  };
  const std::string longRow = "\x1b[" + std::string(40, '7') + ";2R";
  const Case cases[] = {
      {"as the terminal answers", nullptr, 0, "utf8", ""},
      {"a report with a 40-digit row", [&](std::string_view) { return longRow; }, 0, "utf8", ""},
      {"a lone ESC typed just before it",
       [typed = false](std::string_view a) mutable {
         const std::string before = typed ? "" : "\x1b";
         typed = true;
         return before + std::string(a);
       },
       0, "utf8", " [27]"},
      {"a 40-digit report 0.8 s late", [&](std::string_view) { return longRow; }, 0.8, "unknown", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", "probe"};
    options.workDir = dir.path;
    options.answer = c.answer;
    options.answerDelay = c.delay;
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitUntil([&] { return door.Row(2).starts_with(c.told); })) << c.name << "\n" << door.Screen();
    door.Settle(c.delay + 0.1);  // a late answer has come and gone
    door.Send("z\r");
    ASSERT_TRUE(door.WaitForText("done")) << c.name;
    EXPECT_EQ(door.Row(2), std::string(c.told) + c.keys + " [122] done") << c.name;
    ExpectEnded(door, 0, c.name);
  }
}

// A door author's screens that reach the ends of rows, on the terminals
// callers use: SyncTERM's CTerm, which wraps at once, answering the probe
// as itself; libvterm, which waits for the next byte to wrap; and one that
// never answers. Each screen is the same everywhere, as libvterm shows it
// and, for CTerm, as the kit's model of CTerm shows the bytes that came;
// where the terminal never answered, the kit's own drawing still never
// scrolls CTerm's screen from its bottom-right cell.
TEST(RowEnds, ADoorAuthorsScreensAreTheSameOnEveryTerminal) {
  struct Caller {
    const char* name;
    bool answersAsCTerm;
    bool silent;
    const char* told;
  };
  const Caller callers[] = {
      {"CTerm", true, false, "CTerm 1.332"},
      {"libvterm", false, false, "another terminal"},
      {"a terminal that never answers", false, true, "not known"},
  };
  std::string rows;
  for (int n = 1; n <= 30; ++n) {
    const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    rows += number + std::string(78, '.') + "\r\n";
  }
  const std::string status = "status row" + std::string(70, '.');
  for (const Caller& caller : callers) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    dir.Write("rows.asc", rows);
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", "rowends"};
    options.workDir = dir.path;
    options.cp437 = true;
    options.answersAsCTerm = caller.answersAsCTerm;
    if (caller.silent) options.answer = [](std::string_view) { return std::string(); };
    DoorTerminal door(options);
    const std::string first = std::string(caller.told) + std::string(59 - std::string(caller.told).size(), ' ') + "[status]";
    const std::string atFirstKey = first + "\n" + std::string(80, '=') + "\nafter the full row\n" + std::string(80, '-') +
                                   "\nnext\n" + std::string(18, '\n') + status + "\n";
    // The screen as libvterm shows it, and as CTerm does.
    const auto same = [&](const char* step) {
      door.Settle(0.05);
      if (!caller.answersAsCTerm) return;
      const doorkit::test::CallerScreen shown = door.AsCTermShowsIt();
      EXPECT_TRUE(shown.exact) << step;
      EXPECT_EQ(shown.Row(1), door.Row(1)) << step;
      const Cells model = Seen(CellsOf(shown)), terminal = Seen(CellsOf(door));
      EXPECT_EQ(model, terminal) << caller.name << ": " << step << "\n" << Difference(model, terminal);
    };
    ASSERT_TRUE(door.WaitForText("next")) << caller.name << "\n" << door.Screen();
    EXPECT_EQ(door.Screen(), atFirstKey) << caller.name;
    EXPECT_EQ(door.CursorX(), 5) << caller.name;
    EXPECT_EQ(door.CursorY(), 5) << caller.name;
    same("full rows and status rows");
    if (caller.silent) {
      // CTerm shows blank rows after the full rows (the door's bytes are
      // any terminal's), but no status row scrolled its screen.
      const doorkit::test::CallerScreen shown = door.AsCTermShowsIt();
      EXPECT_EQ(shown.Row(1), first);
      EXPECT_EQ(shown.Row(24), status);
    }
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("inside")) << caller.name;
    EXPECT_EQ(door.Row(1), first) << caller.name;
    EXPECT_EQ(door.Row(24), status.substr(0, 40) + "└" + [] {
      std::string line;
      for (int i = 0; i < 38; ++i) line += "─";
      return line;
    }() + "┘") << caller.name;
    same("the window in the corner");
    if (caller.silent) {
      EXPECT_EQ(door.AsCTermShowsIt().Row(1), first);
    }
    door.Send("x");
    // The cells come back before the cursor does: wait for both.
    ASSERT_TRUE(door.WaitUntil([&] { return door.Screen() == atFirstKey && door.CursorY() == 5; }))
        << caller.name << "\n" << door.Screen();
    EXPECT_EQ(door.CursorX(), 5) << caller.name;
    EXPECT_EQ(door.CursorY(), 5) << caller.name;
    same("the window closed");
    door.Send("x");
    door.Send("abcdefghij");
    door.Send("\b");
    door.Send("k\r");
    door.Send("abcdefghij");
    door.Send("\b");
    door.Send("k\r");
    ASSERT_TRUE(door.WaitForText("line: abcdefghik")) << caller.name << "\n" << door.Screen();
    EXPECT_EQ(door.Row(8), std::string(70, ' ') + "abcdefghik") << caller.name;
    EXPECT_EQ(door.Row(9), "field: abcdefghik") << caller.name;
    EXPECT_EQ(door.Row(10), std::string(70, ' ') + "abcdefghik") << caller.name;
    EXPECT_EQ(door.Row(11), "line: abcdefghik") << caller.name;
    same("a field and a line ending in column 80");
    door.Send("x");
    ASSERT_TRUE(door.WaitUntil([&] { return door.Row(24).starts_with("-More-"); })) << caller.name;
    EXPECT_TRUE(door.Row(1).starts_with("01...")) << caller.name << "\n" << door.Screen();
    EXPECT_TRUE(door.Row(23).starts_with("23...")) << caller.name << "\n" << door.Screen();
    same("the first page");
    door.Send("n");
    ASSERT_TRUE(door.WaitForText("done")) << caller.name;
    door.Send("\r");
    ExpectEnded(door, 0, caller.name);
    same("the end");
    if (caller.answersAsCTerm) {
      EXPECT_GT(door.Raw().rfind("\x1b[=4l"), door.Raw().rfind("done"));
    } else {
      EXPECT_EQ(door.Raw().find("\x1b[="), std::string::npos);
    }
  }
}

// CTerm's last-column flag is turned off when a hang-up or the board's
// termination ends the session, as at a door's own end.
TEST(RowEnds, EveryEndingTurnsCTermsFlagOff) {
  for (int signal : {SIGHUP, SIGTERM}) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    DoorOptions options;
    options.command = {LIBRARY_DOOR, "DOOR32.SYS", "rowends"};
    options.workDir = dir.path;
    options.cp437 = true;
    options.answersAsCTerm = true;
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("next")) << door.Screen();
    door.Signal(signal);
    ExpectEnded(door, 0, "a signal");
    EXPECT_GT(door.Raw().rfind("\x1b[=4l"), door.Raw().rfind("next")) << signal;
  }
}

TEST(DoorOutput, TheDoorsOwnPrintfLinesStartAtColumnOne) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32(60));
  DoorOptions options;
  options.command = {LIBRARY_DOOR, "DOOR32.SYS", "printf"};
  options.workDir = dir.path;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("second"));
  EXPECT_EQ(door.Row(1), "first");
  EXPECT_EQ(door.Row(2), "second");
  door.Send("\r");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()));
}

}  // namespace
