// The doors against a hostile or broken world: every way they end, a dead
// link, telnet's NULs, a flood of keys, damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "door_terminal.h"
#include "temp_dir.h"

namespace {

std::string Door32(int minutes, int emulation = 1) {
  return "0\n0\n38400\nTest BBS\n1\nJane Caller\njcaller\n10\n" + std::to_string(minutes) + "\n" +
         std::to_string(emulation) + "\n1\n";
}

// The sample door for a caller with an hour, in a directory of its own.
DoorOptions SampleAtItsPrompt(const TempDir& dir) {
  dir.Write("DOOR32.SYS", Door32(60));
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  return options;
}

// The example door for the caller of `dropFile`, run in `workDir`.
DoorOptions Tavern(const std::string& dropFile, const std::string& workDir) {
  DoorOptions options;
  options.command = {TAVERN_DOOR, dropFile};
  options.workDir = workDir;
  return options;
}

bool HaveFaketime() { return std::system("command -v faketime >/dev/null 2>&1") == 0; }

struct Ending {
  const char* name;
  std::string dropFile;   // DOOR32.SYS content; empty: none written
  bool config;            // zandrel.cfg written
  std::vector<std::string> args;
  bool inputPipe;
  bool faketime;
  std::function<void(DoorTerminal&)> act;  // what happens once the door runs
  int status;
};

TEST(Endings, EveryWayTheDoorEndsLeavesTheTerminalAsItWas) {
  auto atPrompt = [](DoorTerminal& door) { ASSERT_TRUE(door.WaitForText("Press ENTER to quit")); };
  const Ending endings[] = {
      {"Enter", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Send("\r"); }, 0},
      {"usage", "", false, {}, false, false, nullptr, 0},
      {"drop-file error", "", false, {"DOOR32.SYS"}, false, false, nullptr, 0},
      {"hang-up signal", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Signal(SIGHUP); }, 0},
      {"termination signal", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Signal(SIGTERM); }, 0},
      {"inactivity", Door32(60), true, {"DOOR32.SYS"}, false, true, nullptr, 0},
      {"time run out", Door32(0), true, {"DOOR32.SYS"}, false, false, nullptr, 0},
      {"run-time I/O error", Door32(60), false, {"DOOR32.SYS"}, false, false, nullptr, 2},
      {"end of input", Door32(60), true, {"DOOR32.SYS"}, true, false,
       [&](DoorTerminal& d) { atPrompt(d); d.CloseInput(); }, 0},
  };
  for (const Ending& e : endings) {
    if (e.faketime && !HaveFaketime()) continue;
    TempDir dir;
    if (!e.dropFile.empty()) dir.Write("DOOR32.SYS", e.dropFile);
    if (e.config) dir.Write("zandrel.cfg", "art/\n");
    DoorOptions options;
    if (e.faketime) options.command = {"faketime", "-f", "+0 x100"};
    options.command.push_back(SampleDoor());
    for (const std::string& arg : e.args) options.command.push_back(arg);
    options.workDir = dir.path;
    options.inputPipe = e.inputPipe;
    options.environment = {"ASAN_OPTIONS=verify_asan_link_order=0"};
    DoorTerminal door(options);
    if (e.act) e.act(door);
    ASSERT_TRUE(door.WaitForExit(20)) << e.name << "\n" << door.Screen();
    EXPECT_EQ(door.TermSignal(), 0) << e.name;
    EXPECT_EQ(door.ExitStatus(), e.status) << e.name << "\n" << door.Screen();
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()))
        << e.name << ": " << DescribeModes(door.ModesBefore()) << " became "
        << DescribeModes(door.ModesNow());
    EXPECT_EQ(door.Diagnostics(), "") << e.name;
  }
}

TEST(Endings, TimeRunOutShowsItsMessage) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32(0));
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  EXPECT_EQ(door.Screen(),
            "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n\n* You have 0 minutes remaining.\n");
}

TEST(DeadLink, AtTheEndOfInputTheDoorEndsAtOnceAndSpendsNoTime) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  options.pipes = true;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  door.CloseInput();
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  EXPECT_LT(door.CpuSeconds(), 0.5);
  std::printf("door CPU time from start to its end at end of input: %.1f ms\n", door.CpuSeconds() * 1000);
}

TEST(DeadLink, AWaitingDoorSpendsAlmostNoTime) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  door.Settle(1.0);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForExit());
  // A thousand 1 ms pauses a second, each a single system call.
  EXPECT_LT(door.CpuSeconds(), 0.5);
  std::printf("door CPU time for a second of waiting: %.1f ms\n", door.CpuSeconds() * 1000);
}

TEST(TelnetLink, ANulNeverTurnsTheNextKeyIntoAScanCode) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60));
  DoorOptions options = Tavern(dropFile, TAVERN_DIR);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send(std::string("\0a", 2));  // as a scan code, 97 would be dropped
  ASSERT_TRUE(door.WaitForText("-More-")) << door.Screen();
  door.Send("c");
  ASSERT_TRUE(door.WaitForText("Press any key"));
  door.Send(std::string("\r\0", 2));  // telnet's Enter is one key
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("q");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
}

TEST(Flood, AFloodOfKeysIsReadThrough) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "x\x1b[A\x1b";
  door.Send(flood + "\r");
  ASSERT_TRUE(door.WaitForExit(20));
  EXPECT_EQ(door.ExitStatus(), 0);
}

TEST(DamagedFiles, TheConfigurationFileInEveryState) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    int status;
    std::string firstRow;
  };
  const Case cases[] = {
      {"a directory", [](const TempDir& d) { d.MakeDir("zandrel.cfg"); }, 5,
       "Runtime error 5: access denied (zandrel.cfg)"},
      {"a dangling link", [](const TempDir& d) { symlink("nowhere", d.Path("zandrel.cfg").c_str()); }, 2,
       "Runtime error 2: file not found (zandrel.cfg)"},
      {"a read error", [](const TempDir& d) { symlink("/proc/self/mem", d.Path("zandrel.cfg").c_str()); },
       100, "Runtime error 100: read fault (zandrel.cfg)"},
      {"a 1 MiB line", [](const TempDir& d) { d.Write("zandrel.cfg", std::string(1 << 20, 'L')); }, 0,
       std::string(80, 'L')},
      {"NUL bytes", [](const TempDir& d) { d.Write("zandrel.cfg", std::string("a\0b\0c\n", 6)); }, 0, "abc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    c.make(dir);
    DoorOptions options;
    options.command = {SampleDoor(), "DOOR32.SYS"};
    options.workDir = dir.path;
    DoorTerminal door(options);
    if (c.status == 0) {
      ASSERT_TRUE(door.WaitForText("Press ENTER to quit")) << c.name << "\n" << door.Screen();
      door.Send("\r");
    }
    ASSERT_TRUE(door.WaitForExit()) << c.name;
    EXPECT_EQ(door.ExitStatus(), c.status) << c.name;
    EXPECT_EQ(door.Row(1), c.firstRow) << c.name;
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow())) << c.name;
  }
}

TEST(DamagedFiles, AnArtFileThatCannotBeReadStopsTheDoorWithARunTimeError) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60, 0));
  dir.MakeDir("art");
  symlink("/proc/self/mem", dir.Path("art/lamplight.asc").c_str());
  DoorOptions options = Tavern(dropFile, dir.path);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("a");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 100);
  EXPECT_NE(door.Screen().find("Runtime error 100: read fault (art/lamplight.asc)"), std::string::npos);
  EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()));
}

TEST(DamagedFiles, AMissingArtFileIsToldAndTheDoorGoesOn) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60));
  DoorOptions options = Tavern(dropFile, dir.path);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("a");
  ASSERT_TRUE(door.WaitForText("The sign has fallen down."));
  door.Send("xq");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
}

}  // namespace
