// BBSDEV.DRP as boards that write it start a door: the file's path in
// BBSDEV_DRP, the example door with no argument and the sample door given
// the path, on standard I/O and on an inherited socket carrying the
// caller's telnet; what the file states acted on, the sysop's variables
// winning, an invalid file refused with its line named; and local mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

// A caller as a board writes them into BBSDEV.DRP: jcaller on node 1, an
// hour left.
Caller BoardCaller() {
  Caller caller;
  caller.alias = "jcaller";
  caller.node = 1;
  caller.security = 50;
  caller.bbs = "ENiGMA\xC2\xBD BBS 0.3";
  caller.logoff = LogoffIn(60);
  return caller;
}

struct Board {
  const char* name;
  bool socket;
};
const Board boards[] = {{"standard I/O", false}, {"an inherited socket, telnet", true}};

// The door started as the board starts it: BBSDEV_DRP names the file, and
// on a socket the file alone names the descriptor.
DoorOptions AsTheBoardStartsIt(const TempDir& files, const Board& board, Caller caller,
                               const std::vector<std::string>& command, const std::string& workDir) {
  if (board.socket) {
    caller.commType = 2;
    caller.commHandle = 5;
  }
  const std::string path = files.Write("BBSDEV.DRP", DropFileText(DropFormat::bbsDev, caller));
  DoorOptions options;
  options.command = command;
  options.workDir = workDir;
  options.environment = {"BBSDEV_DRP=" + path};
  if (board.socket) {
    options.link = "telnet";
    options.linkFd = 5;
    options.noLinkVariable = true;
  }
  return options;
}

TEST(BbsDevBoard, TheExampleDoorStartsFromTheVariableAlone) {
  for (const Board& board : boards) {
    TempDir files, doorDir;
    LayOutTavern(doorDir.path);
    DoorOptions options = AsTheBoardStartsIt(files, board, BoardCaller(), {TAVERN_DOOR}, doorDir.path);
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Leave the tavern")) << board.name << "\n" << door.Screen() << door.Diagnostics();
    const std::string status = door.Row(1);
    EXPECT_TRUE(status.starts_with(" jcaller  |  60 minutes left") || status.starts_with(" jcaller  |  59 minutes left"))
        << board.name << ": " << status;
    // The file told the character set and the terminal: nothing is asked.
    EXPECT_EQ(door.Raw().find("\x1b[6n"), std::string::npos) << board.name;
    door.Send("q");
    ExpectEnded(door, 0, board.name);
    EXPECT_NE(door.Screen().find("Safe travels!"), std::string::npos) << board.name;
  }
}

TEST(BbsDevBoard, TheSampleDoorReadsItByItsPath) {
  for (const Board& board : boards) {
    TempDir files, doorDir;
    doorDir.Write("zandrel.cfg", "art/\n");
    const std::string path = files.Path("BBSDEV.DRP");
    DoorOptions options = AsTheBoardStartsIt(files, board, BoardCaller(), {SampleDoor(), path}, doorDir.path);
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Press ENTER to quit")) << board.name << "\n" << door.Screen() << door.Diagnostics();
    EXPECT_EQ(door.Screen(), "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n") << board.name;
    door.Send("\r");
    ExpectEnded(door, 0, board.name);
  }
}

// What the file states is what the door does: the character set (the
// sign's box in UTF-8 or as CP437's bytes, with no probe), the CTerm
// version (its last-column flag), the minutes to the logoff.
TEST(BbsDevBoard, WhatTheFileStatesIsActedOnAndTheSysopsVariablesWin) {
  struct Case {
    const char* name;
    bool utf8;
    const char* cterm;
    std::vector<std::string> sysop;
    bool sentUtf8;
    bool ctermFlag;
  };
  const Case cases[] = {
      {"UTF-8", true, "", {}, true, false},
      {"IBM437 on CTerm 1.332", false, "1.332", {}, false, true},
      {"UTF-8, the sysop says CP437", true, "", {"DOORKIT_UTF8=0"}, false, false},
      {"CTerm, the sysop says another terminal", false, "1.332", {"DOORKIT_TERMINAL=other"}, false, false},
  };
  for (const Case& c : cases) {
    TempDir files, doorDir;
    LayOutTavern(doorDir.path);
    Caller caller = BoardCaller();
    caller.utf8 = c.utf8;
    caller.cterm = c.cterm;
    caller.logoff = LogoffIn(10);
    DoorOptions options = AsTheBoardStartsIt(files, boards[0], caller, {TAVERN_DOOR}, doorDir.path);
    options.cp437 = !c.sentUtf8;
    for (const std::string& variable : c.sysop) options.environment.push_back(variable);
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Leave the tavern")) << c.name << "\n" << door.Screen() << door.Diagnostics();
    EXPECT_TRUE(door.Row(1).find(" 10 minutes left") != std::string::npos ||
                door.Row(1).find(" 9 minutes left") != std::string::npos)
        << c.name << ": " << door.Row(1);
    EXPECT_EQ(door.Raw().find("\x1b[6n"), std::string::npos) << c.name;
    EXPECT_EQ(door.Raw().find("\x1b[=4h") != std::string::npos, c.ctermFlag) << c.name;
    door.Send("a");
    ASSERT_TRUE(door.WaitForText("ontinuous?")) << c.name << "\n" << door.Screen();
    EXPECT_EQ(door.Row(6), "            ╔═══╧═══╗") << c.name;
    EXPECT_EQ(door.Raw().find("╔═══╧═══╗") != std::string::npos, c.sentUtf8) << c.name;
    door.Send("n");
    ASSERT_TRUE(door.WaitForText("Press any key")) << c.name;
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("Your choice:")) << c.name;
    door.Send("q");
    ExpectEnded(door, 0, c.name);
  }
}

// The file says socket, the sysop says standard I/O: the door is on its
// standard I/O, and the socket named is never looked for.
TEST(BbsDevBoard, TheSysopsLinkWinsOverTheFiles) {
  TempDir files, doorDir;
  LayOutTavern(doorDir.path);
  Caller caller = BoardCaller();
  caller.commType = 2;
  caller.commHandle = 9;
  const std::string path = files.Write("BBSDEV.DRP", DropFileText(DropFormat::bbsDev, caller));
  DoorOptions options;
  options.command = {TAVERN_DOOR};
  options.workDir = doorDir.path;
  options.environment = {"BBSDEV_DRP=" + path, "DOORKIT_LINK=stdio"};
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Leave the tavern")) << door.Screen() << door.Diagnostics();
  door.Send("q");
  ExpectEnded(door, 0, "stdio over the file's socket");
}

// An invalid file ends the door as a drop file it cannot read does, and
// the sysop is told the line and what is wrong.
TEST(BbsDevBoard, AnInvalidFileIsRefusedNamingItsLine) {
  TempDir files, doorDir;
  doorDir.Write("zandrel.cfg", "art/\n");
  std::string text = DropFileText(DropFormat::bbsDev, BoardCaller());
  text.replace(text.find("\r\nY\r\nN\r\n"), 7, "\r\ny\r\nN\r\n");  // line 8, the ANSI flag
  const std::string path = files.Write("BBSDEV.DRP", text);
  DoorOptions options;
  options.command = {SampleDoor(), path};
  options.workDir = doorDir.path;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForExit(10));
  EXPECT_EQ(door.ExitStatus(), 0);
  EXPECT_EQ(door.Screen(), "ERROR: Error reading drop file\n");
  EXPECT_NE(door.Diagnostics().find(path + " line 8 is not Y or N (ANSI)"), std::string::npos) << door.Diagnostics();
}

// Local mode: the sysop in their own terminal, no drop file, no board.
TEST(LocalMode, TheExampleDoorRunsInTheSysopsTerminal) {
  struct Case {
    std::vector<std::string> arguments;
    const char* alias;
  };
  const Case cases[] = {{{"--local"}, "sysop1"}, {{"--local", "Jane"}, "Jane"}};
  for (const Case& c : cases) {
    TempDir doorDir;
    LayOutTavern(doorDir.path);
    DoorOptions options;
    options.command = {TAVERN_DOOR};
    for (const std::string& argument : c.arguments) options.command.push_back(argument);
    options.workDir = doorDir.path;
    options.environment = {"LOGNAME=sysop1", "LC_ALL=C.UTF-8"};
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Leave the tavern")) << door.Screen() << door.Diagnostics();
    EXPECT_TRUE(door.Row(1).starts_with(std::string(" ") + c.alias + "  |  60 minutes left") ||
                door.Row(1).starts_with(std::string(" ") + c.alias + "  |  59 minutes left"))
        << door.Row(1);
    // UTF-8 by the locale: the sign's box as UTF-8.
    door.Send("a");
    ASSERT_TRUE(door.WaitForText("ontinuous?")) << door.Screen();
    EXPECT_NE(door.Raw().find("╔═══╧═══╗"), std::string::npos);
    door.Send("n");
    ASSERT_TRUE(door.WaitForText("Press any key"));
    door.Send("x");
    ASSERT_TRUE(door.WaitForText("Your choice:"));
    door.Send("q");
    ExpectEnded(door, 0, "local");
  }
}

}  // namespace
