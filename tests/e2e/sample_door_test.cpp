// The sample door as a caller sees it: started on a pseudo-terminal (or on
// pipes) and rendered in a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

const std::string door32 = Door32();

const std::string usageScreen =
    "\n"
    "VORNEL1 : A simple sample door program\n"
    "\n"
    "Syntax  : VORNEL1 <Path and filename of drop file>\n"
    "Example : vornel1 /bbs/door32.sys\n"
    "          vornel1 /bbs/door.sys\n"
    "          vornel1 /bbs/door/dorinfo1.def\n"
    "          vornel1 /bbs/chain.txt\n";

class SampleDoorRun : public testing::Test {
 protected:
  std::unique_ptr<DoorTerminal> Start(std::vector<std::string> args, bool pipes = false,
                                      bool fastTime = false) {
    DoorOptions options;
    options.command.push_back(SampleDoor());
    for (std::string& arg : args) options.command.push_back(arg);
    options.workDir = dir.path;
    options.pipes = pipes;
    options.asNobody = asNobody;
    options.environment = environment;
    if (fastTime) SpeedUpTime(options, clockStart);
    return std::make_unique<DoorTerminal>(options);
  }

  // Starts the door on a DOOR32.SYS caller and waits for its prompt.
  std::unique_ptr<DoorTerminal> AtPrompt(bool pipes = false, bool fastTime = false) {
    dir.Write("DOOR32.SYS", dropFile);
    auto door = Start({"DOOR32.SYS"}, pipes, fastTime);
    // The whole prompt, its line end included.
    EXPECT_TRUE(door->WaitUntil([&] {
      return door->CursorX() == 1 && door->Row(door->CursorY() - 1) == "Press ENTER to quit";
    })) << door->Screen() << door->Diagnostics();
    return door;
  }

  TempDir dir;
  std::string dropFile = door32;
  bool asNobody = false;
  std::vector<std::string> environment;
  std::string clockStart;  // with time sped up: the local time it starts at
};

TEST_F(SampleDoorRun, WithoutAnArgumentShowsItsUsage) {
  for (bool pipes : {false, true}) {
    auto door = Start({}, pipes);
    ExpectEnded(*door, 0);
    EXPECT_EQ(door->Screen(), usageScreen);
    EXPECT_EQ(door->CursorY(), 9);
    EXPECT_EQ(door->CursorX(), 1);
  }
}

TEST_F(SampleDoorRun, WithTwoArgumentsShowsItsUsageAndOpensNothing) {
  dir.Write("DOOR32.SYS", door32);
  dir.Write("zandrel.cfg", "art/\n");
  auto door = Start({"DOOR32.SYS", "extra"});
  ExpectEnded(*door, 0);
  EXPECT_EQ(door->Screen(), usageScreen);
}

TEST_F(SampleDoorRun, OnPipesWritesCrLfLineEnds) {
  auto door = Start({}, true);
  ExpectEnded(*door, 0);
  EXPECT_EQ(door->Raw().substr(0, 42), "\r\nVORNEL1 : A simple sample door program\r\n");
}

TEST_F(SampleDoorRun, ReportsEachDropFileProblemOnOneLine) {
  dir.Write("door32.txt", door32);
  symlink("/proc/self/mem", dir.Path("DOOR32.SYS").c_str());  // opens, but cannot be read
  struct Case {
    std::string argument;
    std::string message;
  };
  const Case cases[] = {
      {"missing/DOOR32.SYS", "ERROR: Drop file not found.\n"},
      {"door32.txt", "ERROR: Unknown drop file type\n"},
      {"", "ERROR: Unknown drop file type\n"},
      {"DOOR32.SYS", "ERROR: Error reading drop file\n"},
  };
  for (const Case& c : cases) {
    for (bool pipes : {false, true}) {
      auto door = Start({c.argument}, pipes);
      ExpectEnded(*door, 0);
      EXPECT_EQ(door->Screen(), c.message) << c.argument;
      // No session was opened, so none is closed: no further line end.
      EXPECT_EQ(door->CursorY(), 2);
    }
  }
}

TEST_F(SampleDoorRun, ShowsItsScreenAndEndsOnEnter) {
  for (bool pipes : {false, true}) {
    dir.Write("zandrel.cfg", "/bbs/art/\n");
    auto door = AtPrompt(pipes);
    EXPECT_EQ(door->Screen(), "/bbs/art/\nAnsi is /bbs/art/kv-hof.ans\nPress ENTER to quit\n");
    EXPECT_EQ(door->CursorY(), 4);
    door->Send("\r");
    ExpectEnded(*door, 0);
    // The session closed with a line end, and light grey on black.
    EXPECT_EQ(door->CursorY(), 5);
    EXPECT_EQ(door->CursorX(), 1);
    door->Render("after");
    EXPECT_EQ(door->CellAttr(5, 1), 7);
  }
}

// A configuration line as wide as the screen, on SyncTERM's CTerm. Where
// the sysop says the caller's terminal is CTerm (DOORKIT_TERMINAL), its
// last-column flag is on from the door's first byte to after its last,
// and CTerm shows what libvterm does. Where nothing says so, the door
// sends what it sends to any terminal, and CTerm shows the blank row its
// wrap makes after the full row.
TEST_F(SampleDoorRun, OnCTermAFullRowTakesOneRowWhereTheSysopSaysItIsCTerm) {
  const std::string line = "/" + std::string(78, 'd') + "/";
  const std::string second = "Ansi is " + line + "kv-hof.ans";
  const std::string wanted = line + "\n" + second.substr(0, 80) + "\n" + second.substr(80) + "\nPress ENTER to quit\n";
  for (bool sysopSays : {true, false}) {
    dir.Write("zandrel.cfg", line + "\n");
    environment = sysopSays ? std::vector<std::string>{"DOORKIT_TERMINAL=cterm"} : std::vector<std::string>{};
    auto door = AtPrompt();
    EXPECT_EQ(door->Screen(), wanted) << sysopSays;
    const doorkit::test::CallerScreen shown = door->AsCTermShowsIt();
    if (sysopSays) {
      EXPECT_TRUE(door->Raw().starts_with("\x1b[=4h"));
      EXPECT_EQ(shown.Text(), wanted);
      EXPECT_EQ(shown.cursorY, door->CursorY());
    } else {
      EXPECT_EQ(door->Raw().find("\x1b[="), std::string::npos);
      EXPECT_EQ(shown.Row(1), line);
      EXPECT_EQ(shown.Row(2), "");
      EXPECT_EQ(shown.Row(3), second.substr(0, 80));
    }
    door->Send("\r");
    ExpectEnded(*door, 0);
    if (sysopSays) {
      EXPECT_GT(door->Raw().rfind("\x1b[=4l"), door->Raw().rfind("Press ENTER"));
    }
    EXPECT_EQ(door->CursorX(), 1);
  }
}

TEST_F(SampleDoorRun, UsesOnlyTheFirstLineOfItsConfiguration) {
  struct Case {
    std::string config;
    std::string screen;
  };
  const Case cases[] = {
      {"", "\nAnsi is kv-hof.ans\nPress ENTER to quit\n"},
      {"art/\r\nignored\r\n", "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n"},
      {"art/\nignored\n", "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n"},
      {"art/", "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n"},
      {"C:\\DOOR\\ART\\\rmore", "C:\\DOOR\\ART\\\nAnsi is C:\\DOOR\\ART\\kv-hof.ans\nPress ENTER to quit\n"},
  };
  for (const Case& c : cases) {
    dir.Write("zandrel.cfg", c.config);
    auto door = AtPrompt();
    EXPECT_EQ(door->Screen(), c.screen) << c.config;
    door->Send("\r");
    ExpectEnded(*door, 0);
  }
}

TEST_F(SampleDoorRun, OtherKeysHaveNoVisibleEffect) {
  dir.Write("zandrel.cfg", "art/\n");
  auto door = AtPrompt();
  std::string before = door->Screen();
  door->Send("x\x1b[A\x1b[D\x1b[2~\x1bOP \x03\x7f\x1b");
  door->Settle(0.3);
  EXPECT_FALSE(door->Exited());
  EXPECT_EQ(door->Screen(), before);
  EXPECT_EQ(door->CursorY(), 4);
  EXPECT_EQ(door->CursorX(), 1);
  door->Send("\r");
  ExpectEnded(*door, 0);
}

TEST_F(SampleDoorRun, AMissingConfigurationStopsWithRunTimeError2) {
  dir.Write("DOOR32.SYS", door32);
  auto door = Start({"DOOR32.SYS"});
  door->Render("old text on the caller's screen\r\nmore of it");
  ExpectEnded(*door, 2);
  EXPECT_EQ(door->Screen(), "Runtime error 2: file not found (zandrel.cfg)\n");
}

TEST_F(SampleDoorRun, AnUnreadableConfigurationStopsWithRunTimeError5) {
  chmod(dir.path.c_str(), 0755);
  dir.Write("DOOR32.SYS", door32);
  chmod(dir.Path("DOOR32.SYS").c_str(), 0644);
  dir.Write("zandrel.cfg", "art/\n");
  chmod(dir.Path("zandrel.cfg").c_str(), 0);
  asNobody = true;
  auto door = Start({"DOOR32.SYS"});
  ExpectEnded(*door, 5);
  EXPECT_EQ(door->Screen(), "Runtime error 5: access denied (zandrel.cfg)\n");
}

TEST_F(SampleDoorRun, HangUpOrTerminationAtThePromptEndsTheSession) {
  dir.Write("zandrel.cfg", "art/\n");
  for (int signal : {SIGHUP, SIGTERM}) {
    auto door = AtPrompt();
    door->Signal(signal);
    ExpectEnded(*door, 0);
    EXPECT_EQ(door->Screen(), "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n");
    EXPECT_EQ(door->CursorY(), 5);
    EXPECT_TRUE(door->Sent().ends_with("Press ENTER to quit\r\n\r\n")) << door->Sent();
  }
}

TEST_F(SampleDoorRun, AClosedLinkEndsTheSession) {
  dir.Write("zandrel.cfg", "art/\n");
  // The board closes its end of the pty: a real hang-up.
  auto onPty = AtPrompt();
  onPty->CloseLink();
  ASSERT_TRUE(onPty->WaitForExit());
  EXPECT_EQ(onPty->ExitStatus(), 0);
  EXPECT_EQ(onPty->TermSignal(), 0);
  // Standard input ends without a signal.
  auto onPipes = AtPrompt(true);
  onPipes->CloseInput();
  ExpectEnded(*onPipes, 0);
  EXPECT_EQ(onPipes->Raw().substr(onPipes->Raw().size() - 23), "Press ENTER to quit\r\n\r\n");
}

TEST_F(SampleDoorRun, AClosedOutputNeverKillsTheDoor) {
  dir.Write("zandrel.cfg", "art/\n");
  auto door = AtPrompt(true);
  door->CloseOutput();
  door->Send("\r");  // the closing output now goes nowhere
  ExpectEnded(*door, 0);
}

TEST_F(SampleDoorRun, ReachesItsPromptFromEveryDropFileFormat) {
  dir.Write("zandrel.cfg", "art/\n");
  const Caller jane{.alias = "jcaller", .name = "Jane Caller"};
  for (DropFormat format : {DropFormat::door32, DropFormat::doorSys, DropFormat::chainTxt,
                            DropFormat::dorinfo}) {
    const std::string name = DropFileName(format, jane);
    dir.Write(name, DropFileText(format, jane));
    auto door = Start({dir.Path(name)});
    EXPECT_TRUE(door->WaitForText("Press ENTER to quit")) << name << "\n" << door->Screen();
    door->Send("\r");
    ExpectEnded(*door, 0);
  }
}

TEST_F(SampleDoorRun, ACallerWhoTypesNothingIsEndedAfter180Seconds) {
  if (std::string why = WhyNoFaketime(); !why.empty()) GTEST_SKIP() << why;
  dir.Write("zandrel.cfg", "art/\n");
  std::string bytes;
  for (const DoorMode& mode : doorModes) {
    environment = {mode.variable};
    auto door = AtPrompt(false, true);
    ExpectEnded(*door, 0, mode.name);
    EXPECT_EQ(door->Screen(),
              "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n\n* Inactivity timeout.\n")
        << mode.name;
    EXPECT_EQ(door->CellAttr(5, 1), 12);
    EXPECT_EQ(door->CellAttr(5, 3), 14);
    door->Render("x");
    EXPECT_EQ(door->CellAttr(door->CursorY(), 1), 7);
    if (bytes.empty()) bytes = door->Raw();
    EXPECT_EQ(door->Raw(), bytes) << mode.name;
  }
}

// A caller who keeps typing, with ten minutes left at 23:57:20: warned at
// five minutes left (00:02), and ended at none (00:07), midnight between.
TEST_F(SampleDoorRun, TheWarningAndTheEndOfTimeComeOnTimeAcrossMidnight) {
  if (std::string why = WhyNoFaketime(); !why.empty()) GTEST_SKIP() << why;
  dir.Write("zandrel.cfg", "art/\n");
  dropFile = Door32(10);
  clockStart = "2026-12-22 23:57:20";
  std::string bytes;
  for (const DoorMode& mode : doorModes) {
    environment = {mode.variable};
    auto door = AtPrompt(false, true);
    // A key every 50 s of the door's time keeps the inactivity limit away.
    for (int i = 0; i < 40 && !door->WaitForExit(0.5); ++i) door->Send("x");
    ExpectEnded(*door, 0, mode.name);
    EXPECT_EQ(door->Screen(),
              "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n\n"
              "* You have 5 minutes remaining.\n\n* You have 0 minutes remaining.\n")
        << mode.name;
    if (bytes.empty()) bytes = door->Raw();
    EXPECT_EQ(door->Raw(), bytes) << mode.name;
  }
}

}  // namespace
