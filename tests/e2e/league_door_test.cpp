// Three boards on one machine in a league, carried by real binkd: each
// board a binkd of its own on the loopback (password-protected links, A
// to B and B to C) and the example door installed with its settings. A
// line written on A's wall shows on B's and, through B, on C's after the
// mail and each maintenance run; a resent packet is shown once; packets of
// a wrong key, league or game are quarantined; a maintenance run killed
// halfway and run again loses and doubles nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "league_net.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `argv` in `dir`, its output to `output`, with `environment`; the
// process, not waited for.
pid_t Start(const std::vector<std::string>& argv, const std::string& dir, const std::string& output,
            const std::vector<std::string>& environment = {}) {
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  DoorProcess program;
  program.command = argv;
  program.workDir = dir;
  program.environment = environment;
  program.output = out;
  program.errors = out;
  program.wrapped = false;
  const pid_t pid = StartDoor(program);
  close(out);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// binkd, on the path or where Debian puts it (a path without /usr/sbin).
std::string Binkd() {
  if (std::system("command -v binkd >/dev/null 2>&1") == 0) return "binkd";
  return access("/usr/sbin/binkd", X_OK) == 0 ? "/usr/sbin/binkd" : "";
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LeagueBoards : public testing::Test {
 protected:
  struct Board {
    int node = 0;
    int port = 0;
    std::string dir;
    pid_t binkd = -1;
    std::string Door() const { return dir + "/door"; }
    std::string Inbound() const { return dir + "/inbound"; }
    std::string Wall() const { return Door() + "/data/wall.txt"; }
    std::string Log() const { return dir + "/tavern.log"; }
    std::string League() const { return Door() + "/data/league"; }
  };

  void SetUp() override {
    if (Binkd().empty()) GTEST_SKIP() << "binkd is not installed (tools/install-test-deps installs it)";
    for (int node = 1; node <= 3; ++node) {
      Board& b = boards[node - 1];
      b.node = node;
      b.port = FreeLoopbackPort();
      b.dir = root.MakeDir("board" + std::to_string(node));
      for (const char* sub : {"outbound", "inbound", "insecure", "tmp", "door"}) fs::create_directories(b.dir + "/" + sub);
      LayOutDoor(b);
    }
    for (Board& b : boards) {
      std::ofstream conf(b.dir + "/binkd.conf");
      conf << "domain fidonet " << b.dir << "/outbound 21\n"
           << "address 21:1/" << b.node * 100 << "@fidonet\n"
           << "sysname \"Board " << b.node << "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
           << "nodeinfo 115200,TCP,BINKP\n"
           << "iport " << b.port << "\n"
           << "inbound " << b.dir << "/inbound\ninbound-nonsecure " << b.dir << "/insecure\n"
           << "temp-inbound " << b.dir << "/tmp\n"
           << "log " << b.dir << "/binkd.log\nloglevel 4\nconlog 0\n"
           << "pid-file " << b.dir << "/binkd.pid\n"
           << "rescan-delay 1\ncall-delay 1\n";
      for (const Board& other : boards) {
        if (std::abs(other.node - b.node) != 1) continue;  // A-B and B-C only
        const int low = std::min(b.node, other.node);
        conf << "node 21:1/" << other.node * 100 << "@fidonet 127.0.0.1:" << other.port << " link" << low << "secret -\n";
      }
    }
    for (Board& b : boards) b.binkd = Start({Binkd(), b.dir + "/binkd.conf"}, b.dir, b.dir + "/binkd.out");
  }

  void TearDown() override {
    for (Board& b : boards) {
      if (b.binkd > 0) {
        kill(b.binkd, SIGTERM);
        Wait(b.binkd);
      }
    }
  }

  // The example door installed on the board, in the league.
  void LayOutDoor(const Board& b) {
    LayOutTavernArt(b.Door());
    std::ofstream ini(b.Door() + "/tavern.ini");
    ini << "[tavern]\nname = Board " << b.node << "'s tavern\n[wall]\nlines = 20\n"
        << "[league]\nnumber = 7\nnode = " << b.node << "\ngame = season 1\nkey = the league's key\n"
        << "outbound = " << b.dir << "/outbound\nzone = 21\ninbound = " << b.dir << "/inbound\n";
    for (int node = 1; node <= 3; ++node) {
      const std::string name = node == 1 ? "Board One" : node == 2 ? "Board Two" : "Board Three";
      if (std::abs(node - b.node) == 2)
        ini << "node" << node << " = via 2 " << name << "\n";
      else
        ini << "node" << node << " = 21:1/" << node * 100 << " " << name << "\n";
    }
    ini.close();
    chmod((b.Door() + "/tavern.ini").c_str(), 0640);
  }

  static void LayOutTavernArt(const std::string& dir) {
    EXPECT_EQ(symlink((std::string(TAVERN_DIR) + "/art").c_str(), (dir + "/art").c_str()), 0);
  }

  // The tavern's maintenance run on the board, to its end: its status.
  int Maintain(const Board& b) {
    return Wait(Start({TAVERN_DOOR, "--maintenance"}, b.Door(), b.dir + "/maintenance.out", {"DOORKIT_LOG=" + b.Log()}));
  }

  // The league's packets in the board's inbound.
  static int InInbound(const Board& b) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(b.Inbound()))
      n += entry.path().filename().string().find(".lgp") != std::string::npos;
    return n;
  }

  static bool WaitFor(const std::function<bool()>& ready, double seconds = 30) {
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
      if (ready()) return true;
      usleep(50'000);
    }
    return ready();
  }

  // A caller at board `b`'s tavern, who writes `line` on the wall (or only
  // reads it, where `line` is empty): the wall's screen.
  std::string AtTheWall(const Board& b, const std::string& line) {
    DoorOptions options;
    options.command = {TAVERN_DOOR, root.Write("drop" + std::to_string(b.node) + "/DOOR32.SYS", Door32(60, 1))};
    options.workDir = b.Door();
    options.environment = {"DOORKIT_LOG=" + b.Log()};
    DoorTerminal door(options);
    EXPECT_TRUE(door.WaitForText("Leave the tavern")) << door.Screen() << door.Diagnostics();
    door.Send("w");
    EXPECT_TRUE(door.WaitForText("Your line")) << door.Screen();
    const std::string screen = door.Screen();
    if (line.empty()) {
      door.Send("\x1b");
    } else {
      door.Send(line + "\r");
      EXPECT_TRUE(door.WaitForText("nods at the wall")) << door.Screen() << Contents(b.Log());
    }
    EXPECT_TRUE(door.WaitForText("Press any key")) << door.Screen();
    door.Send("x");
    EXPECT_TRUE(door.WaitForText("Your choice:"));
    door.Send("q");
    ExpectEnded(door, 0, "board " + std::to_string(b.node));
    return screen;
  }

  // Packets of board 1 for board 2 as `league_sender` writes them (a
  // league, game and key of the case's), put in board 2's inbound under
  // league 7's names.
  std::vector<std::string> Forged(const std::string& name, int league, const char* game, const char* key, int count,
                                  const std::string& prefix) {
    const std::string folder = root.MakeDir("forged-" + name), outbound = root.MakeDir("forged-" + name + "-out");
    EXPECT_EQ(Wait(Start({LEAGUE_SENDER, folder, outbound, std::to_string(league), game, key, std::to_string(count), prefix},
                         root.path, root.Path("sender.out"))),
              0)
        << Contents(root.Path("sender.out"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder + "/sent/2")) {  // listed for board 2
      std::string named = entry.path().filename().string();
      named.replace(0, named.find('-'), "L7");
      // As binkd stores a second file of a name.
      std::string to = boards[1].Inbound() + "/" + named;
      for (int n = 1; fs::exists(to); ++n) to = boards[1].Inbound() + "/" + named + "." + std::to_string(n);
      fs::copy_file(entry.path(), to);
      names.push_back(named);
    }
    return names;
  }

  TempDir root;
  Board boards[3];
};

TEST_F(LeagueBoards, ALineWrittenOnOneBoardsWallShowsOnEveryOtherAfterTheMail) {
  const Board &a = boards[0], &b = boards[1], &c = boards[2];
  AtTheWall(a, "Hello from the first board");
  // A's binkd takes its one packet to B, which passes it on to C.
  ASSERT_TRUE(WaitFor([&] { return InInbound(b) == 1; })) << Contents(a.dir + "/binkd.log");
  ASSERT_EQ(Maintain(b), 0) << Contents(b.Log());
  EXPECT_EQ(CountOf(Contents(b.Wall()), "Hello from the first board  [Board One]\t"), 1) << Contents(b.Wall());
  ASSERT_TRUE(WaitFor([&] { return InInbound(c) == 1; })) << Contents(b.dir + "/binkd.log") << Contents(b.Log());
  // The packet as it came, for the mailer's resend below.
  std::string packet;
  for (const auto& entry : fs::directory_iterator(c.Inbound())) packet = entry.path().string();
  const std::string kept = Contents(packet);
  ASSERT_EQ(Maintain(c), 0) << Contents(c.Log());
  EXPECT_EQ(CountOf(Contents(c.Wall()), "Hello from the first board  [Board One]\t"), 1) << Contents(c.Wall());
  // The caller at C sees it marked with A's name, and nothing of its id.
  const std::string screen = AtTheWall(c, "");
  EXPECT_NE(screen.find("Hello from the first board  [Board One]\n"), std::string::npos) << screen;

  // The mailer brings the same packet again: shown once.
  std::ofstream(packet, std::ios::binary) << kept;
  ASSERT_EQ(Maintain(c), 0);
  EXPECT_EQ(CountOf(Contents(c.Wall()), "Hello from the first board"), 1) << Contents(c.Wall());
  EXPECT_NE(Contents(c.Log()).find("1 duplicates"), std::string::npos) << Contents(c.Log());
  // And C's line reaches A the other way.
  AtTheWall(c, "And back from the third");
  ASSERT_TRUE(WaitFor([&] { return InInbound(b) == 1; })) << Contents(c.dir + "/binkd.log");
  ASSERT_EQ(Maintain(b), 0);
  ASSERT_TRUE(WaitFor([&] { return InInbound(a) == 1; })) << Contents(b.dir + "/binkd.log");
  ASSERT_EQ(Maintain(a), 0);
  EXPECT_NE(Contents(a.Wall()).find("And back from the third  [Board Three]\t"), std::string::npos) << Contents(a.Wall());
}

TEST_F(LeagueBoards, PacketsOfAnotherKeyLeagueOrGameAreQuarantined) {
  const Board& b = boards[1];
  Forged("key", 7, "season 1", "a guessed key", 1, "forged");
  Forged("league", 8, "season 1", "the league's key", 1, "another league's");
  Forged("game", 7, "season 0", "the league's key", 1, "from before the reset");
  Forged("good", 7, "season 1", "the league's key", 1, "a good one");
  ASSERT_EQ(Maintain(b), 0) << Contents(b.Log());
  const std::string log = Contents(b.Log());
  EXPECT_NE(log.find("its authentication fails"), std::string::npos) << log;
  EXPECT_NE(log.find("league 8, not 7"), std::string::npos) << log;
  EXPECT_NE(log.find("from another game"), std::string::npos) << log;
  EXPECT_NE(log.find("1 delivered, 0 duplicates, 0 passed on, 3 quarantined"), std::string::npos) << log;
  EXPECT_EQ(std::distance(fs::directory_iterator(b.League() + "/quarantine"), fs::directory_iterator()), 3);
  const std::string wall = Contents(b.Wall());
  EXPECT_NE(wall.find("a good one 0  [Board One]"), std::string::npos) << wall;
  EXPECT_EQ(wall.find("forged"), std::string::npos) << wall;
  // Never read twice.
  ASSERT_EQ(Maintain(b), 0);
  EXPECT_NE(Contents(b.Log()).find("0 delivered, 0 duplicates, 0 passed on, 0 quarantined"), std::string::npos);
}

TEST_F(LeagueBoards, AMaintenanceRunKilledHalfwayLosesAndDoublesNothing) {
  const Board& b = boards[1];
  constexpr int count = 150;
  Forged("many", 7, "season 1", "the league's key", count, "line");
  // Killed at moments through its work (the wall is written in one change
  // with the league's record: all of the lines, or none).
  // Each run killed a little later than the one before, until one ends
  // before its kill.
  int before = 0, kills = 0;
  for (int us = 500; us < 200'000 && before < count; us += 500) {
    const pid_t run = Start({TAVERN_DOOR, "--maintenance"}, b.Door(), b.dir + "/run.out", {"DOORKIT_LOG=" + b.Log()});
    usleep(static_cast<useconds_t>(us));
    kill(run, SIGKILL);
    kills += Wait(run) == 128 + SIGKILL;
    before = CountOf(Contents(b.Wall()), "\n");
    EXPECT_TRUE(before == 0 || before == count) << before << " lines after a kill at " << us << " us";
  }
  std::printf("%d runs killed before one took the %d lines\n", kills, count);
  ASSERT_EQ(Maintain(b), 0) << Contents(b.Log());
  const std::string wall = Contents(b.Wall());
  for (int k = 0; k < count; ++k)
    EXPECT_EQ(CountOf(wall, "\nline " + std::to_string(k) + "  [Board One]\t") + (wall.starts_with("line " + std::to_string(k) + "  ") ? 1 : 0), 1)
        << k << " (" << before << " written before the kill)";
  EXPECT_EQ(CountOf(wall, "\n"), count);
}

// ---- After a kill, a loss or a restore ----

// strace, which ends a process with SIGKILL at a system call of its choice
// (its inject option): the step of the hand-over that a run is killed at.
std::string Strace() {
  if (std::system("command -v strace >/dev/null 2>&1") == 0) return "strace";
  return access("/usr/bin/strace", X_OK) == 0 ? "/usr/bin/strace" : "";
}

// A maintenance run killed at each step of handing packets to binkd: the
// busy flag taken and the .flo not yet opened, the .flo written and not yet
// on the disk, the packets placed and the .flo changed with the flag not yet
// let go. binkd would refuse the node's sessions while the flag stands: the
// next run takes it back, and every line reaches the wall at the end of
// its way once.
TEST_F(LeagueBoards, AMaintenanceRunKilledAtEachStepOfHandingOverLosesAndDoublesNothing) {
  if (Strace().empty()) GTEST_SKIP() << "strace is not installed (tools/install-test-deps installs it)";
  const char* wrapper = std::getenv("DOOR_WRAPPER");
  if (wrapper != nullptr && wrapper[0] != '\0') GTEST_SKIP() << "strace cannot run the doors under " << wrapper;
  const Board &a = boards[0], &b = boards[1], &c = boards[2];
  // Board 1's line for board 3 goes through board 2, whose maintenance run
  // hands it to binkd for board 3: 21:1/300.
  const std::string flo = b.dir + "/outbound/0001012c.flo", busy = b.dir + "/outbound/0001012c.bsy";
  const struct {
    const char* step;
    const char* call;  // the system call the run is killed at
    const char* path;
  } steps[] = {{"the flag taken, the .flo not yet opened", "openat", flo.c_str()},
               {"the .flo written, not yet on the disk", "fsync", flo.c_str()},
               {"the packets placed and listed, the flag not yet let go", "unlink", busy.c_str()}};
  int lines = 0;
  for (const auto& step : steps) {
    const std::string line = "Through a killed run " + std::to_string(++lines);
    AtTheWall(a, line);
    ASSERT_TRUE(WaitFor([&] { return InInbound(b) == 1; })) << Contents(a.dir + "/binkd.log");
    const pid_t run = Start({Strace(), "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + step.call, "-P",
                             step.path, "-e", std::string("inject=") + step.call + ":signal=KILL:when=1", TAVERN_DOOR,
                             "--maintenance"},
                            b.Door(), b.dir + "/killed.out", {"DOORKIT_LOG=" + b.Log()});
    Wait(run);
    EXPECT_TRUE(fs::exists(busy)) << step.step << ": the killed run left no flag to take back";
    // The line is on board 2's wall already; the next run goes on.
    ASSERT_EQ(Maintain(b), 0) << step.step << "\n" << Contents(b.Log());
    EXPECT_FALSE(fs::exists(busy)) << step.step;
    EXPECT_NE(Contents(b.Log()).find("which is gone: taken back"), std::string::npos) << step.step;
    ASSERT_TRUE(WaitFor([&] { return InInbound(c) >= 1; })) << step.step << "\n" << Contents(b.dir + "/binkd.log");
    // binkd may bring a packet listed twice (a run killed after listing it)
    // twice: the receiver shows it once.
    usleep(1'500'000);
    ASSERT_EQ(Maintain(c), 0) << Contents(c.Log());
    EXPECT_EQ(CountOf(Contents(c.Wall()), line + "  [Board One]\t"), 1) << step.step << "\n" << Contents(c.Wall());
    EXPECT_EQ(CountOf(Contents(b.Wall()), line + "  [Board One]\t"), 1) << step.step << "\n" << Contents(b.Wall());
  }
}

// Seven boards, two hubs: lines from three boards at once (a spoke of each
// hub, and a hub) reach every other board's wall once. Each line to every
// board is one packet at its sender for each of its links, and one at each
// hub for each of its links but the one it came from.
TEST(LeagueTree, LinesFromSeveralBoardsAtOnceReachEveryBoardOnceThroughTwoHubs) {
  if (Binkd().empty()) GTEST_SKIP() << "binkd is not installed (tools/install-test-deps installs it)";
  TempDir root;
  LeagueNet net({7, root.path, TAVERN_DOOR, std::string(TAVERN_DIR) + "/art", Binkd()});
  ASSERT_TRUE(net.Start());
  ASSERT_EQ(net.HubOf(5), 1);
  ASSERT_EQ(net.HubOf(6), 2);
  const struct {
    int from;
    const char* text;
  } lines[] = {{3, "From a spoke of the first hub"}, {6, "From a spoke of the second"}, {2, "From the second hub"}};
  for (const auto& line : lines) ASSERT_TRUE(doorkit::SendLeaguePacketToAll(net.Settings(line.from), 1, line.text));
  const auto everywhere = [&] {
    for (const auto& line : lines)
      for (int node = 1; node <= 7; ++node)
        if (node != line.from && net.OnWall(node, line.text, line.from) != 1) return false;
    return true;
  };
  bool failed = false;
  for (int pass = 0; pass < 600 && !everywhere(); ++pass) {
    net.Pass(failed);
    usleep(100'000);
  }
  EXPECT_FALSE(failed);
  // And no more comes round: a few more passes carry nothing.
  for (int pass = 0; pass < 15; ++pass) {
    net.Pass(failed);
    usleep(100'000);
  }
  for (const auto& line : lines)
    for (int node = 1; node <= 7; ++node)
      EXPECT_EQ(net.OnWall(node, line.text, line.from), node == line.from ? 0 : 1)
          << line.text << " on board " << node << "\n" << net.Wall(node);
  // Board 3: its line to hub 1. Board 6: its to hub 2. Hub 2: its own to
  // hub 1, 6 and 7; board 3's on to 6 and 7; board 6's to hub 1 and 7.
  // Hub 1: each of the three on to its spokes, board 3's and 6's (two
  // spokes and hub 2, three spokes) and hub 2's (three spokes).
  const std::map<int, int> carried = {{1, 9}, {2, 7}, {3, 1}, {6, 1}};
  for (int node = 1; node <= 7; ++node)
    EXPECT_EQ(net.packetsSent[node], carried.contains(node) ? carried.at(node) : 0) << "board " << node;
}

// Every board's wall holds every line written since `since` (the count of
// lines before it) exactly once: maintenance runs and binkd's mail until
// it does, or for a while.
class LeagueAfterLosses : public LeagueBoards {
 protected:
  struct Line {
    int board;  // 0 to 2
    std::string text;
  };

  void Write(int board, const std::string& text) {
    AtTheWall(boards[board], text);
    written.push_back({board, text});
  }

  static int OnWall(const Board& b, const Line& line, const Board& author) {
    const std::string wall = Contents(b.Wall());
    if (&b == &author) return CountOf("\n" + wall, "\n" + line.text + "\n");
    return CountOf(wall, line.text + "  [" + (author.node == 1 ? "Board One" : author.node == 2 ? "Board Two" : "Board Three") + "]\t");
  }

  // True once every line from `from` on is on every wall once.
  bool AllThere(std::size_t from) {
    for (std::size_t i = from; i < written.size(); ++i)
      for (const Board& b : boards)
        if (OnWall(b, written[i], boards[written[i].board]) != 1) return false;
    return true;
  }

  void Settle(std::size_t from) {
    for (int round = 0; round < 40 && !AllThere(from); ++round) {
      for (const Board& b : boards) EXPECT_EQ(Maintain(b), 0) << Contents(b.Log());
      usleep(400'000);
    }
    for (std::size_t i = from; i < written.size(); ++i)
      for (const Board& b : boards)
        EXPECT_EQ(OnWall(b, written[i], boards[written[i].board]), 1)
            << written[i].text << " on board " << b.node << "\n" << Contents(b.Wall()) << Contents(b.Log());
  }

  std::vector<Line> written;
};

TEST_F(LeagueAfterLosses, ABoardsStateDeletedOrItsDataRestoredFromAnOlderCopyLosesNoLaterLine) {
  Board& b = boards[1];
  Write(0, "A before all");
  Write(1, "B before all");
  Write(2, "C before all");
  Settle(0);
  // Board 2's league state deleted: every later line once.
  fs::remove(b.League() + "/state");
  fs::remove(b.League() + "/received");
  std::size_t from = written.size();
  Write(0, "A after the loss");
  Write(2, "C after the loss");
  Write(1, "B after the loss");
  Settle(from);
  // A copy of board 2's data taken now, ten lines before its restore.
  const std::string copy = root.path + "/board2-data-copy";
  fs::copy(b.Door() + "/data", copy, fs::copy_options::recursive);
  for (int k = 0; k < 10; ++k) Write(k % 3, "Ten lines " + std::to_string(k));
  Settle(written.size() - 10);
  fs::remove_all(b.Door() + "/data");
  fs::copy(copy, b.Door() + "/data", fs::copy_options::recursive);
  from = written.size();
  Write(1, "B after the restore");
  Write(0, "A after the restore");
  Write(1, "B again after the restore");
  Write(2, "C after the restore");
  Write(1, "B a third time");
  Settle(from);
}

}  // namespace
