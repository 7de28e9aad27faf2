// The doors on every way a Linux board hands a caller to a door: standard
// I/O, standard I/O carrying telnet, an inherited socket with and without
// telnet, a connection back to the board over TCP or a Unix socket. The
// harness plays the board and the caller (its telnet client where the kit
// speaks telnet), and a real telnet client checks the telnet links whole.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "door_spawn.h"
#include "door_terminal.h"
#include "doors.h"
#include "links/telnet.h"
#include "temp_dir.h"

namespace {

struct Link {
  const char* name;  // DoorOptions::link
  bool fromDropFile;  // the socket named by DOOR32.SYS line 2
};

const Link links[] = {
    {"", false},       {"stdio-telnet", false}, {"socket", false}, {"socket", true},
    {"telnet", false}, {"telnet", true},        {"connect", false}, {"unix", false},
};

std::string Name(const Link& link) {
  return std::string(link.name[0] == '\0' ? "stdio" : link.name) + (link.fromDropFile ? " (DOOR32.SYS)" : "");
}

// A DOOR32.SYS as a board that passes a socket writes it: comm type 2 and
// the descriptor.
std::string Door32OnSocket(int minutes = 60) {
  return DropFileText(DropFormat::door32, {.alias = "jcaller",
                                           .name = "Jane Caller",
                                           .minutes = minutes,
                                           .security = 50,
                                           .bbs = "Test BBS",
                                           .commType = 2,
                                           .commHandle = 5});
}

class Links : public testing::Test {
 protected:
  std::unique_ptr<DoorTerminal> Start(const Link& link, std::vector<std::string> command, int minutes = 60,
                                      bool fastTime = false) {
    dir.Write("DOOR32.SYS", Door32OnSocket(minutes));
    DoorOptions options;
    options.command = std::move(command);
    options.workDir = dir.path;
    options.link = link.name;
    options.linkFromDropFile = link.fromDropFile;
    options.environment = environment;
    if (fastTime) SpeedUpTime(options);
    return std::make_unique<DoorTerminal>(options);
  }

  std::unique_ptr<DoorTerminal> SampleAtPrompt(const Link& link, int minutes = 60, bool fastTime = false) {
    dir.Write("zandrel.cfg", "art/\n");
    auto door = Start(link, {SampleDoor(), "DOOR32.SYS"}, minutes, fastTime);
    EXPECT_TRUE(door->WaitForText("Press ENTER to quit")) << Name(link) << "\n"
                                                         << door->Screen() << door->Diagnostics();
    return door;
  }

  TempDir dir;
  std::vector<std::string> environment;
};

const std::string sampleScreen = "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n";

TEST_F(Links, TheSampleDoorShowsTheSameScreenAndEndsOnEnterOnEveryLink) {
  for (const DoorMode& mode : doorModes) {
    environment = {mode.variable};
    for (const Link& link : links) {
      const std::string what = Name(link) + ", " + mode.name;
      auto door = SampleAtPrompt(link);
      EXPECT_EQ(door->Screen(), sampleScreen) << what;
      door->Send("\r");
      ExpectEnded(*door, 0, what);
      EXPECT_EQ(door->CursorY(), 5) << what;
      EXPECT_EQ(door->CursorX(), 1) << what;
      const bool telnet = std::string(link.name).find("telnet") != std::string::npos;
      // Where the kit speaks telnet it asked for what it needs; elsewhere
      // it sent no command at all.
      if (telnet)
        EXPECT_EQ(door->TelnetFromDoor().substr(0, 18),
                  "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB" + std::string(1, '\0') + "\xFF\xFD\x03\xFF\xFD" +
                      std::string(1, '\0') + "\xFF\xFD\x1F")
            << what;
      else
        EXPECT_EQ(door->Raw().find('\xFF'), std::string::npos) << what;
    }
  }
}

TEST_F(Links, EveryEndingOnEveryLink) {
  struct Ending {
    const char* name;
    int minutes;
    bool fastTime;
    void (*cause)(DoorTerminal&);
    const char* lastLine;  // the last text the caller sees, "" for the prompt
  };
  const Ending endings[] = {
      {"Enter", 60, false, [](DoorTerminal& door) { door.Send("\r"); }, "Press ENTER to quit"},
      // (On a pty the board's hang-up is its signal, below.)
      {"the caller hangs up", 60, false, [](DoorTerminal& door) { door.CloseLink(); }, ""},
      {"termination", 60, false, [](DoorTerminal& door) { door.Signal(SIGTERM); }, "Press ENTER to quit"},
      {"a hang-up signal", 60, false, [](DoorTerminal& door) { door.Signal(SIGHUP); }, "Press ENTER to quit"},
      {"time run out", 0, false, [](DoorTerminal&) {}, "* You have 0 minutes remaining."},
      {"inactivity", 60, true, [](DoorTerminal&) {}, "* Inactivity timeout."},
  };
  FaketimeCases faketime;
  for (const Ending& ending : endings) {
    if (!faketime.CanRun(ending.fastTime, ending.name)) continue;
    for (const Link& link : links) {
      const bool onPty = link.name[0] == '\0' || std::string(link.name) == "stdio-telnet";
      if (onPty && std::string(ending.name) == "the caller hangs up") continue;
      const std::string what = Name(link) + ": " + ending.name;
      auto door = SampleAtPrompt(link, ending.minutes, ending.fastTime);
      ending.cause(*door);
      ExpectEnded(*door, 0, what);
      // The last thing the door said. (On a pty, the client's answers to
      // the door's telnet requests may reach it after the door has put its
      // modes back, and be echoed there: a board stops passing them on.)
      if (ending.lastLine[0] != '\0') {
        const std::string screen = door->Screen();
        EXPECT_NE(screen.find(std::string(ending.lastLine) + "\n"), std::string::npos) << what << "\n" << screen;
      }
    }
  }
  faketime.SkipIfAnyNotRun();
}

TEST_F(Links, TheCallerHangingUpOnASocketEndsTheDoorAtOnce) {
  for (const Link& link : links) {
    if (std::string(link.name).find("stdio") != std::string::npos || link.name[0] == '\0') continue;
    auto door = SampleAtPrompt(link);
    const double closed = door->SecondsSinceStart();
    door->CloseLink();
    ExpectEnded(*door, 0, Name(link));
    EXPECT_LT(door->SecondsToExit() - closed, 0.1) << Name(link);
  }
}

TEST_F(Links, TelnetCommandsNeverBecomeKeysAndTheWindowSizeComesFromTheClient) {
  for (const Link& link : {Link{"telnet", false}, Link{"stdio-telnet", false}}) {
    auto door = Start(link, {LIBRARY_DOOR, "DOOR32.SYS", "keys"});
    ASSERT_TRUE(door->WaitForText("Playing")) << Name(link) << door->Diagnostics();
    // Commands between keys, split anywhere; IAC IAC; an unknown
    // subnegotiation; CR NUL and CR LF.
    const std::string iac = "\xFF";
    door->WriteTelnet("a" + iac + "\xFB\x18" + iac + "\xFA\x18" + std::string(1, '\0') + "xterm" + iac + "\xF0" +
                      "b" + iac + iac + "\r" + std::string(1, '\0') + "\r\n" + iac + "\xF1" + "c");
    door->Send("s");
    ASSERT_TRUE(door->WaitForText("size 80x24")) << Name(link) << "\n" << door->Screen();
    EXPECT_NE(door->Screen().find("Playing [97] [98] [255] [13] [13] [99] size 80x24"), std::string::npos)
        << Name(link) << "\n"
        << door->Screen();
    door->Send("q");
    ExpectEnded(*door, 0, Name(link));
    // The door refused terminal type, which it does not want.
    EXPECT_NE(door->TelnetFromDoor().find("\xFF\xFE\x18"), std::string::npos) << Name(link);
  }
}

TEST_F(Links, TheExampleDoorRunsOnEveryLink) {
  TempDir doorDir;
  LayOutTavern(doorDir.path);
  for (const Link& link : links) {
    dir.Write("DOOR32.SYS", Door32OnSocket());
    DoorOptions options;
    options.command = {TAVERN_DOOR, dir.Path("DOOR32.SYS")};
    options.workDir = doorDir.path;
    options.link = link.name;
    options.linkFromDropFile = link.fromDropFile;
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Your choice:")) << Name(link) << "\n" << door.Screen() << door.Diagnostics();
    EXPECT_NE(door.Screen().find("The Lamplight Tavern"), std::string::npos) << Name(link);
    door.Send("q");
    ExpectEnded(door, 0, Name(link));
  }
}

TEST_F(Links, ALinkThatCannotWorkEndsTheDoorAtOnceWithItsReason) {
  struct Case {
    const char* link;
    const char* dropFileHandle;  // DOOR32.SYS line 2
    const char* message;
  };
  const Case cases[] = {
      {"DOORKIT_LINK=pigeon", "5",
       "doorkit: the caller's link (DOORKIT_LINK=pigeon): not a link: stdio, stdio-telnet, socket[:N], telnet[:N], "
       "connect:HOST:PORT or unix:PATH\n"},
      {"DOORKIT_LINK=socket:9", "5", "doorkit: the caller's link (DOORKIT_LINK=socket:9): no such descriptor: 9\n"},
      {"DOORKIT_LINK=telnet:1", "5", "doorkit: the caller's link (DOORKIT_LINK=telnet:1): not a socket: descriptor: 1\n"},
      {"DOORKIT_LINK=socket", "-1", "doorkit: the caller's link (DOORKIT_LINK=socket): no such descriptor: -1\n"},
      {"DOORKIT_LINK=unix:/nonexistent/board.sock", "5",
       "doorkit: the caller's link (DOORKIT_LINK=unix:/nonexistent/board.sock): cannot connect: No such file or "
       "directory\n"},
      {"DOORKIT_LINK=connect:127.0.0.1", "5", "doorkit: the caller's link (DOORKIT_LINK=connect:127.0.0.1): not HOST:PORT\n"},
      // The value as given, escaped: one line in the board's log, and no
      // byte of it that a terminal would obey.
      {"DOORKIT_LINK=stdio\n", "5",
       "doorkit: the caller's link (DOORKIT_LINK=stdio\\n): not a link: stdio, stdio-telnet, socket[:N], "
       "telnet[:N], connect:HOST:PORT or unix:PATH\n"},
      {"DOORKIT_LINK=\x1b[2J\a\\\x9b", "5",
       "doorkit: the caller's link (DOORKIT_LINK=\\e[2J\\x07\\\\\\x9B): not a link: stdio, stdio-telnet, "
       "socket[:N], telnet[:N], connect:HOST:PORT or unix:PATH\n"},
      {"DOORKIT_LINK=unix:/tmp/\x1b]0;owned\a", "5",
       "doorkit: the caller's link (DOORKIT_LINK=unix:/tmp/\\e]0;owned\\x07): cannot connect: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    Caller caller{.commType = 2};
    caller.commHandle = std::stoi(c.dropFileHandle);
    dir.Write("DOOR32.SYS", DropFileText(DropFormat::door32, caller));
    dir.Write("zandrel.cfg", "art/\n");
    DoorOptions options;
    options.command = {SampleDoor(), "DOOR32.SYS"};
    options.workDir = dir.path;
    options.environment = {c.link};
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForExit(10)) << c.link;
    EXPECT_EQ(door.ExitStatus(), 1) << c.link;
    EXPECT_EQ(door.Diagnostics(), c.message) << c.link;
    EXPECT_EQ(door.Screen().find("Press ENTER"), std::string::npos) << c.link;
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow())) << c.link;
  }
}

// A connection refused: nothing listens on the port a closed listener had.
TEST_F(Links, NobodyListeningForAConnectionBackIsTheDoorsEnd) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  close(listener);
  dir.Write("DOOR32.SYS", Door32());
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  options.environment = {"DOORKIT_LINK=connect:127.0.0.1:" + port};
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForExit(10));
  EXPECT_EQ(door.ExitStatus(), 1);
  EXPECT_EQ(door.Diagnostics(), "doorkit: the caller's link (DOORKIT_LINK=connect:127.0.0.1:" + port +
                                    "): cannot connect: Connection refused\n");
}

// ---- The board's own socket ----
//
// Magicka with `stdio = false`: the door's standard output is the board's
// log file and its input /dev/null; the caller is on the socket the board
// accepted, inherited as descriptor 4 and named by door32.sys (`2`, `4`),
// with no DOORKIT_LINK; the board goes on with the caller on that socket
// once the door has ended. With `stdio = true` the same socket is passed
// beside a pty that the board relays: the caller is on the pty.

std::string MagickaDoor32() {
  return "2\r\n4\r\n38400\r\nMagicka 0.9\r\n1\r\nJane Caller\r\njcaller\r\n50\r\n60\r\n1\r\n1\r\n";
}

// Reads the board's socket until `byte` comes (telnet answers of the
// client before it are the board's to read too); false when it does not
// within the time.
bool BoardReads(int fd, char byte, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buffer[256];
  while (std::chrono::steady_clock::now() < until) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 50) != 1) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    if (std::memchr(buffer, byte, static_cast<std::size_t>(n)) != nullptr) return true;
  }
  return false;
}

TEST(BoardsSocket, TheDoorTalksOnTheSocketDoor32NamesAndLeavesItToTheBoard) {
  TempDir doorDir;
  LayOutTavern(doorDir.path);
  doorDir.Write("zandrel.cfg", "art/\n");
  const struct {
    const char* name;
    bool tavern;
    bool boardEndsIt;  // the board sends SIGTERM (the caller's time is up there)
  } cases[] = {{"the sample door, Enter", false, false},
               {"the sample door, ended by the board", false, true},
               {"the example door, q", true, false},
               {"the example door, ended by the board", true, true}};
  for (const auto& c : cases)
   for (bool sysopSaysSo : {true, false}) {
    const std::string what = std::string(c.name) + (sysopSaysSo ? ", DOORKIT_LINK=telnet:4" : ", door32.sys alone");
    TempDir node;
    node.Write("door32.sys", MagickaDoor32());
    DoorOptions options;
    options.command = {c.tavern ? TAVERN_DOOR : SampleDoor(), node.Path("door32.sys")};
    options.workDir = doorDir.path;
    options.link = "telnet";
    options.linkFd = 4;
    options.linkFromDropFile = !sysopSaysSo;
    options.noLinkVariable = !sysopSaysSo;
    options.outputFile = node.Path("board.log");
    options.keepBoardsSocket = true;
    DoorTerminal door(options);
    const char* ready = c.tavern ? "Your choice:" : "Press ENTER to quit";
    ASSERT_TRUE(door.WaitForText(ready)) << what << "\n" << door.Screen() << door.Diagnostics();
    if (c.boardEndsIt)
      door.Signal(SIGTERM);
    else
      door.Send(c.tavern ? "q" : "\r");
    ExpectEnded(door, 0, what);
    // Nothing of the screen went to the board's log.
    std::ifstream log(node.Path("board.log"));
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(logged.find(ready), std::string::npos) << what << ": " << logged;
    // The options the door turned on, off again (read for a while: the
    // door has ended, and nothing waits for its last bytes).
    const std::string off = "\xFF\xFC" + std::string(1, '\0') + "\xFF\xFE" + std::string(1, '\0') +
                            "\xFF\xFC\x01\xFF\xFC\x03\xFF\xFE\x03\xFF\xFE\x1F";
    for (int i = 0; i < 100 && !door.TelnetFromDoor().ends_with(off); ++i) door.Settle(0.02);
    EXPECT_TRUE(door.TelnetFromDoor().ends_with(off)) << what << ": " << testing::PrintToString(door.TelnetFromDoor());
    // The board goes on with its caller: its line reaches them (no SIGPIPE,
    // no reset), and their next key reaches the board.
    const std::string back = "\r\nBack at the board.\r\n";
    EXPECT_EQ(send(door.BoardsSocket(), back.data(), back.size(), MSG_NOSIGNAL), static_cast<ssize_t>(back.size()))
        << what << ": " << std::strerror(errno);
    for (int i = 0; i < 250 && door.Screen().find("Back at the board.") == std::string::npos; ++i) door.Settle(0.02);
    EXPECT_NE(door.Screen().find("Back at the board."), std::string::npos) << what << "\n" << door.Screen();
    door.Send("x");
    EXPECT_TRUE(BoardReads(door.BoardsSocket(), 'x', 5)) << what;
  }
}

TEST(BoardsSocket, WithAPtyAndTheSocketBothTheCallerIsOnThePty) {
  TempDir dir;
  dir.Write("door32.sys", MagickaDoor32());
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  options.command = {SampleDoor(), "door32.sys"};
  options.workDir = dir.path;
  options.linkFd = 4;
  options.socketToo = true;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit")) << door.Screen() << door.Diagnostics();
  EXPECT_EQ(door.Screen(), sampleScreen);
  door.Send("\r");
  ExpectEnded(door, 0, "Magicka's stdio = true");
  char byte;
  EXPECT_LE(recv(door.CallersSocket(), &byte, 1, MSG_DONTWAIT), 0) << "the door wrote on the board's socket";
}

// A socket door's standard error reaches nobody: the sysop's log has what
// it says too, made where it is missing.
TEST(BoardsSocket, ALinkThatCannotOpenIsToldInTheSysopsLog) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32());
  const int port = FreeLoopbackPort();
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  options.environment = {"DOORKIT_LINK=connect:127.0.0.1:" + std::to_string(port),
                         "DOORKIT_LOG=" + dir.Path("logs-made/door.log")};
  std::filesystem::create_directory(dir.Path("logs-made"));
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForExit(10));
  EXPECT_EQ(door.ExitStatus(), 1);
  std::ifstream log(dir.Path("logs-made/door.log"));
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logged.find("node 0 -: the caller's link (DOORKIT_LINK=connect:127.0.0.1:" + std::to_string(port) +
                        "): cannot connect: Connection refused\n"),
            std::string::npos)
      << logged;
}

// ---- A real telnet client (inetutils telnet) ----

int Listener(bool unixSocket, const std::string& path, std::string& where) {
  int fd = socket(unixSocket ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (unixSocket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    where = path;
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    where = std::to_string(ntohs(address.sin_port));
  }
  return listen(fd, 1) == 0 ? fd : -1;
}

int AcceptOn(int listener) {
  pollfd incoming{listener, POLLIN, 0};
  if (poll(&incoming, 1, 10000) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// A board in the test. It takes the caller's telnet connection and runs the
// door as a board of each kind does (the table of the sysop guide):
//   telnet        WWIV without STDIO, Maximus, Magicka: the caller's socket
//                 inherited, the door speaks telnet;
//   stdio-telnet  WWIV's binary STDIO: a pty whose bytes are copied to the
//                 caller and back unchanged;
//   socket        Synchronet's socket I/O: a loopback socket of the board's
//                 own, which speaks telnet to the caller itself;
//   connect, unix WWIV's listen sockets, ENiGMA's io: socket: the door
//                 connects back, and the board speaks telnet to the caller.
struct RealTelnetCase {
  const char* link;
  bool tavern;  // the example door, else the sample door
};

class RealTelnetClient : public testing::TestWithParam<RealTelnetCase> {};

TEST_P(RealTelnetClient, TheDoorRunsAndEnds) {
  if (std::system("command -v telnet >/dev/null 2>&1") != 0) GTEST_SKIP() << "no telnet client installed";
  const std::string link = GetParam().link;
  const bool tavern = GetParam().tavern;
  TempDir dir, doorDir;
  dir.Write("DOOR32.SYS", Door32OnSocket());
  dir.Write("zandrel.cfg", "art/\n");
  LayOutTavern(doorDir.path);

  std::string port;
  const int callers = Listener(false, "", port);
  ASSERT_GE(callers, 0);
  DoorOptions client;
  client.command = {"telnet", "127.0.0.1", port};
  client.workDir = dir.path;
  client.wrapped = false;  // the client is no door
  DoorTerminal caller(client);
  const int connection = AcceptOn(callers);
  close(callers);
  ASSERT_GE(connection, 0) << caller.Screen();

  DoorProcess door;
  door.command = {tavern ? TAVERN_DOOR : SampleDoor(), dir.Path("DOOR32.SYS")};
  door.workDir = tavern ? doorDir.path : dir.path;
  PtyPair pty{};
  int doorSide = -1;  // the board's end of the door's own connection
  int listener = -1;
  const bool boardSpeaksTelnet = link == "socket" || link == "connect" || link == "unix";
  if (link == "telnet") {
    door.environment = {"DOORKIT_LINK=telnet:5"};
    door.passed = connection;
    door.passedAs = 5;
  } else if (link == "stdio-telnet") {
    door.environment = {"DOORKIT_LINK=stdio-telnet"};
    pty = OpenPty(25, 80);
    door.input = door.output = door.controllingTerminal = pty.slave;
  } else if (link == "socket") {
    std::string boardPort;
    listener = Listener(false, "", boardPort);
    door.environment = {"DOORKIT_LINK=socket:5"};
    const int doorEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(boardPort)));
    ASSERT_EQ(connect(doorEnd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    doorSide = AcceptOn(listener);
    door.passed = doorEnd;
    door.passedAs = 5;
  } else {
    std::string where;
    listener = Listener(link == "unix", dir.Path("board.sock"), where);
    door.environment = {"DOORKIT_LINK=" + link + ":" + (link == "unix" ? where : "127.0.0.1:" + where)};
  }
  const pid_t pid = StartDoor(door);
  if (door.passed >= 0 && door.passed != connection) close(door.passed);
  if (pty.slave > 0) close(pty.slave);
  if (link == "telnet") close(connection);
  if (link == "connect" || link == "unix") doorSide = AcceptOn(listener);
  if (listener >= 0) close(listener);

  // The board's copying, until the door has ended and its last bytes are
  // passed on; where the board speaks telnet, through a filter of its own.
  std::atomic<bool> ended = false;
  std::thread board([&] {
    if (link == "telnet") return;
    const int door = link == "stdio-telnet" ? pty.master : doorSide;
    doorkit::detail::TelnetFilter filter;
    auto send = [](int fd, const char* bytes, std::size_t count) {
      while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
      }
    };
    if (boardSpeaksTelnet) {
      doorkit::detail::TelnetFilter::Answers opening;
      filter.Open(opening);
      send(connection, reinterpret_cast<char*>(opening.bytes), opening.length);
    }
    char buffer[512], escaped[1024];
    int quiet = 0;
    while (!ended || quiet < 4) {
      pollfd fds[2] = {{connection, POLLIN, 0}, {door, POLLIN, 0}};
      if (poll(fds, 2, 5) <= 0) {
        ++quiet;
        continue;
      }
      quiet = 0;
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) return;
        if (boardSpeaksTelnet) {
          doorkit::detail::TelnetFilter::Answers answers;
          unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
          n = static_cast<ssize_t>(filter.Take(bytes, static_cast<std::size_t>(n), bytes, answers));
          send(connection, reinterpret_cast<char*>(answers.bytes), answers.length);
        }
        send(door, buffer, static_cast<std::size_t>(n));
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(door, buffer, sizeof buffer);
        if (n <= 0) {
          if (ended) return;
          continue;
        }
        if (boardSpeaksTelnet)
          send(connection, escaped, doorkit::detail::TelnetEscape(filter, buffer, static_cast<std::size_t>(n), escaped));
        else
          send(connection, buffer, static_cast<std::size_t>(n));
      }
    }
  });

  const char* ready = tavern ? "Your choice:" : "Press ENTER to quit";
  EXPECT_TRUE(caller.WaitForText(ready)) << link << "\n" << caller.Screen();
  if (tavern) {
    EXPECT_NE(caller.Screen().find("The Lamplight Tavern"), std::string::npos) << link;
  } else {
    EXPECT_EQ(caller.Screen(), sampleScreen) << link;
  }
  caller.Send(tavern ? "q" : "\r");
  int status = -1;
  for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ended = true;
  board.join();
  if (link != "telnet") close(connection);
  if (doorSide >= 0) close(doorSide);
  if (pty.master > 0) close(pty.master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << link << " status " << status;
  // The client saw the board close the connection after the door's
  // closing line end.
  ASSERT_TRUE(caller.WaitForExit(10)) << link;
  EXPECT_NE(caller.Diagnostics().find("Connection closed by foreign host."), std::string::npos)
      << link << ": " << caller.Diagnostics();
  if (!tavern) {
    EXPECT_EQ(caller.Screen(), sampleScreen) << link;
    EXPECT_EQ(caller.CursorY(), 5) << link;
    EXPECT_EQ(caller.CursorX(), 1) << link;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RealTelnetClient,
    testing::Values(RealTelnetCase{"telnet", false}, RealTelnetCase{"stdio-telnet", false},
                    RealTelnetCase{"socket", false}, RealTelnetCase{"connect", false}, RealTelnetCase{"unix", false},
                    RealTelnetCase{"telnet", true}, RealTelnetCase{"stdio-telnet", true},
                    RealTelnetCase{"socket", true}, RealTelnetCase{"connect", true}, RealTelnetCase{"unix", true}),
    [](const testing::TestParamInfo<RealTelnetCase>& info) {
      std::string name = std::string(info.param.tavern ? "ExampleDoor_" : "SampleDoor_") + info.param.link;
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
