// Each board's way of starting a door, played as the board does it (from
// ../shared/boards.md, its sections seen on the boards), with the start
// scripts the doors are installed with: WWIV 5's STDIO chain (its pty
// modes, its LF to CR LF pump, its lower-case door32.sys with seconds on
// line 9, run through bash in the board's own folder) and its SOCK_PORT
// chain; Magicka's doors with and without standard I/O (the node and the
// socket on the command line, the drop files in node<N>/); ENiGMA½'s
// BBSDEV.DRP as its writer lays it out, and its io: socket. Both doors, each
// started, given a key, left or hung up on: the screen, the exit, the modes
// and the socket as the board left them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// WWIV 5.9.0's pty, as seen on the board: 80x25, the control characters
// scrambled, ISTRIP, IXON, ICANON, ISIG, ECHO, OPOST and ONLCR on.
void WwivModes(termios& modes) {
  modes.c_cc[VINTR] = 'D' - '@';
  modes.c_cc[VEOF] = 'W' - '@';
  modes.c_cc[VSTART] = 'C' - '@';
  modes.c_cc[VSTOP] = '\\' - '@';
  modes.c_cc[VMIN] = 18;
  modes.c_cc[VTIME] = 21;
  modes.c_iflag |= ISTRIP | IXON;
  modes.c_lflag |= ICANON | ISIG | ECHO;
  modes.c_oflag |= OPOST | ONLCR;
}

struct Door {
  const char* name;
  const char* program;  // its name in its folder
  const char* ready;    // what its first screen shows, last
  const char* key;      // a key that the door answers, and what it shows then
  const char* answered;
  const char* back;  // the key that goes back to the first screen ("" none)
  const char* leave;
  const char* left;  // the last words of leaving ("" none)
};
const Door doors[] = {
    {"the sample door", "vornel1", "Press ENTER to quit", "", "", "", "\r", ""},
    {"the example door", "tavern", "Your choice:", "t", "The innkeeper says", "x", "q", "Safe travels!"},
};

// The door installed in a folder of its own, as make install-doors lays it
// out: the program, its files, its start scripts.
std::string LayOut(TempDir& dir, const Door& door) {
  const std::string folder = dir.MakeDir(std::string("doors-") + door.program);
  const bool sample = std::string(door.program) == "vornel1";
  EXPECT_EQ(symlink(sample ? SAMPLE_DOOR : TAVERN_DOOR, (folder + "/" + door.program).c_str()), 0);
  if (sample) {
    std::ofstream(folder + "/zandrel.cfg") << "art/\n";
  } else {
    for (const char* file : {"art", "tavern.ini"})
      EXPECT_EQ(symlink((std::string(TAVERN_DIR) + "/" + file).c_str(), (folder + "/" + file).c_str()), 0);
    fs::create_directory(folder + "/data");
  }
  for (const char* script : {"wwiv.sh", "wwiv-socket.sh", "magicka.sh", "enigma-socket.sh"})
    fs::copy_file(std::string(BOARD_SCRIPTS) + "/" + door.program + "/" + script, folder + "/" + script);
  return folder;
}

// How a board starts the door: the options, and what it does after.
struct Board {
  const char* name;
  // The board's files and the door's start, in `board` (its own folder)
  // for the door in `folder`.
  std::function<void(TempDir& board, const std::string& folder, const Door& door, DoorOptions& options)> start;
  bool onPty;
  bool socketAfter;  // the board goes on with the caller on the socket
  // The caller's hang-up: the board's SIGHUP to the door (a pty's master
  // closed, WWIV's and ENiGMA½'s), or the caller's connection closed
  // (Magicka's socket doors, run through system(), get no signal).
  bool callerCloses = false;
};

// door32.sys as WWIV 5.9.0 writes it: comm type 0, the caller's socket 6,
// the seconds on line 9, LF line ends, in e/<node>/temp/.
std::string WwivDrop(TempDir& board) {
  fs::create_directories(board.path + "/e/1/temp");
  const std::string path = board.path + "/e/1/temp/door32.sys";
  std::ofstream(path) << "0\n6\n38400\nWWIV 5.9.0\n1\nJane Caller\njcaller\n255\n15240\n1\n1\n";
  return path;
}

// door32.sys as Magicka 0.9 writes it, CR LF, in node<N>/.
void MagickaDrop(TempDir& board) {
  fs::create_directories(board.path + "/node1");
  std::ofstream(board.path + "/node1/door32.sys")
      << "2\r\n4\r\n38400\r\nMagicka 0.9\r\n1\r\nJane Caller\r\njcaller\r\n50\r\n60\r\n1\r\n1\r\n";
}

// BBSDEV.DRP as ENiGMA½'s writer lays it out: no logoff time, IBM437, the
// CTerm version of a caller whose terminal answered as CTerm.
std::string EnigmaBbsDev(TempDir& board) {
  return board.Write("BBSDEV.DRP",
                     "1.0\r\nstdio\r\n\r\njcaller\r\n42\r\n80\r\n25\r\nY\r\nN\r\n1.332\r\n\r\nIBM437\r\nen-US\r\n"
                     "ENiGMA\xC2\xBD BBS 0.0.14\r\nThe Dark Tower\r\nSysop\r\n50\r\n1\r\nN\r\n");
}

const Board boards[] = {
    {"WWIV 5, a STDIO chain (wwiv.sh %E)",
     [](TempDir& board, const std::string& folder, const Door&, DoorOptions& options) {
       options.command = {"/bin/bash", "-c", folder + "/wwiv.sh " + WwivDrop(board)};
       options.workDir = board.path;
       options.rows = 25;
       options.boardModes = WwivModes;
       options.boardAddsCr = true;
     },
     true, false},
    {"WWIV 5, a SOCK_PORT chain (wwiv-socket.sh %Z %E)",
     [](TempDir& board, const std::string& folder, const Door&, DoorOptions& options) {
       options.command = {"/bin/bash", "-c", folder + "/wwiv-socket.sh {port} " + WwivDrop(board)};
       options.workDir = board.path;
       options.link = "connect";
       options.portInCommand = true;
     },
     false, false},
    {"Magicka, stdio = true (magicka.sh NODE SOCKET)",
     [](TempDir& board, const std::string& folder, const Door&, DoorOptions& options) {
       MagickaDrop(board);
       options.command = {folder + "/magicka.sh", "1", "4"};
       options.workDir = board.path;
       options.environment = {"MAGICKA_DIR=" + board.path};
       options.linkFd = 4;
       options.socketToo = true;
     },
     true, false},
    {"Magicka, stdio = false (magicka.sh NODE SOCKET through system())",
     [](TempDir& board, const std::string& folder, const Door&, DoorOptions& options) {
       MagickaDrop(board);
       options.command = {"/bin/sh", "-c", folder + "/magicka.sh 1 4"};
       options.workDir = board.path;
       options.environment = {"MAGICKA_DIR=" + board.path};
       options.link = "telnet";
       options.linkFd = 4;
       options.linkFromDropFile = true;
       options.noLinkVariable = true;
       options.outputFile = board.path + "/magicka.log";
       options.keepBoardsSocket = true;
     },
     false, true, true},
    {"ENiGMA½, BBSDEV.DRP with io: stdio",
     [](TempDir& board, const std::string& folder, const Door& door, DoorOptions& options) {
       const std::string drop = EnigmaBbsDev(board);
       options.command = {folder + "/" + door.program};
       if (std::string(door.program) == "vornel1") options.command.push_back(drop);  // args: [ "{dropFilePath}" ]
       options.workDir = folder;
       options.environment = {"BBSDEV_DRP=" + drop};
       options.cp437 = true;  // SyncTERM's
     },
     true, false},
    {"ENiGMA½, io: socket (enigma-socket.sh {srvPort} {dropFilePath})",
     [](TempDir& board, const std::string& folder, const Door&, DoorOptions& options) {
       const std::string drop = board.Write(
           "DOOR32.SYS", "2\r\n-1\r\n38400\r\nENiGMA 0.0.14\r\n1\r\nJane Caller\r\njcaller\r\n50\r\n60\r\n1\r\n1\r\n");
       options.command = {folder + "/enigma-socket.sh", "{port}", drop};
       options.workDir = board.path;
       options.link = "connect";
       options.portInCommand = true;
     },
     false, false},
};

// Reads the board's socket until `byte` comes; false when it does not.
bool BoardReads(int fd, char byte, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buffer[256];
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0 && std::memchr(buffer, byte, static_cast<std::size_t>(n)) != nullptr) return true;
    if (n == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(PlayedBoards, EachBoardsStartOfBothDoorsShowsTakesAKeyLeavesAndHangsUp) {
  for (const Board& board : boards)
    for (const Door& door : doors)
      for (bool hangUp : {false, true}) {
        const std::string what = std::string(board.name) + ", " + door.name + (hangUp ? ", hung up" : ", left");
        TempDir dir;
        const std::string folder = LayOut(dir, door);
        DoorOptions options;
        options.wrapped = false;  // a shell starts the door: the tool would run the shell
        board.start(dir, folder, door, options);
        DoorTerminal terminal(options);
        ASSERT_TRUE(terminal.WaitForText(door.ready)) << what << "\n" << terminal.Screen() << terminal.Diagnostics();
        const char* shown = std::string(door.program) == "vornel1" ? "Ansi is art/kv-hof.ans" : "The Lamplight Tavern";
        EXPECT_NE(terminal.Screen().find(shown), std::string::npos) << what << "\n" << terminal.Screen();
        if (*door.key != '\0') {
          terminal.Send(door.key);
          EXPECT_TRUE(terminal.WaitForText(door.answered)) << what << "\n" << terminal.Screen();
          terminal.Send(door.back);
          EXPECT_TRUE(terminal.WaitForText(door.ready)) << what << "\n" << terminal.Screen();
        }
        if (hangUp && board.callerCloses)
          terminal.CloseLink();
        else if (hangUp)
          terminal.Signal(SIGHUP);
        else
          terminal.Send(door.leave);
        ASSERT_TRUE(terminal.WaitForExit(20)) << what << "\n" << terminal.Screen();
        EXPECT_EQ(terminal.TermSignal(), 0) << what;
        EXPECT_EQ(terminal.ExitStatus(), 0) << what << "\n" << terminal.Diagnostics();
        if (!hangUp && *door.left != '\0') {
          EXPECT_NE(terminal.Screen().find(door.left), std::string::npos) << what << "\n" << terminal.Screen();
        }
        // The board's pty as the board set it.
        if (board.onPty) {
          EXPECT_TRUE(SameModes(terminal.ModesBefore(), terminal.ModesNow()))
              << what << ": " << DescribeModes(terminal.ModesBefore()) << " became "
              << DescribeModes(terminal.ModesNow());
        }
        // The board goes on with its caller on its socket.
        if (board.socketAfter && !hangUp) {
          const std::string back = "\r\nBack at the board.\r\n";
          EXPECT_EQ(send(terminal.BoardsSocket(), back.data(), back.size(), MSG_NOSIGNAL),
                    static_cast<ssize_t>(back.size()))
              << what;
          for (int i = 0; i < 250 && terminal.Screen().find("Back at the board.") == std::string::npos; ++i)
            terminal.Settle(0.02);
          EXPECT_NE(terminal.Screen().find("Back at the board."), std::string::npos) << what;
          terminal.Send("k");
          EXPECT_TRUE(BoardReads(terminal.BoardsSocket(), 'k', 5)) << what;
          EXPECT_EQ(Contents(dir.path + "/magicka.log").find(door.ready), std::string::npos) << what;
        }
      }
}

// What a WWIV caller's capture shows, and what each board's drop file
// gives the door: the whole minutes of WWIV's seconds, no logoff time from
// ENiGMA½'s BBSDEV.DRP, CTerm's last-column flag on for its CTerm caller
// and off at the end.
TEST(PlayedBoards, WhatTheBoardsGiveIsTakenAsTheyMeanIt) {
  const Door& tavern = doors[1];
  {
    TempDir dir;
    const std::string folder = LayOut(dir, tavern);
    DoorOptions options;
    options.wrapped = false;
    boards[0].start(dir, folder, tavern, options);
    DoorTerminal terminal(options);
    ASSERT_TRUE(terminal.WaitForText("Your choice:")) << terminal.Screen();
    terminal.Send("t");
    ASSERT_TRUE(terminal.WaitForText("The innkeeper says")) << terminal.Screen();
    // 15240 seconds: 254 minutes (253 once a minute has turned).
    EXPECT_TRUE(terminal.Screen().find("you have 254 minutes left") != std::string::npos ||
                terminal.Screen().find("you have 253 minutes left") != std::string::npos)
        << terminal.Screen();
    // The door's CR LF reaches the caller as CR CR CR LF: the pty's ONLCR,
    // then the board's own LF to CR LF.
    EXPECT_NE(terminal.Raw().find("\r\r\n"), std::string::npos);
    terminal.Send("xq");
    ASSERT_TRUE(terminal.WaitForExit(20));
  }
  {
    TempDir dir;
    const std::string folder = LayOut(dir, tavern);
    DoorOptions options;
    options.wrapped = false;
    boards[4].start(dir, folder, tavern, options);
    DoorTerminal terminal(options);
    ASSERT_TRUE(terminal.WaitForText("Your choice:")) << terminal.Screen();
    terminal.Send("q");
    ASSERT_TRUE(terminal.WaitForExit(20));
    EXPECT_NE(terminal.Raw().find("\x1b[=4h"), std::string::npos);
    EXPECT_NE(terminal.Raw().rfind("\x1b[=4l"), std::string::npos);
  }
}

}  // namespace
