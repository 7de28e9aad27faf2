// Callers on one board in the same door: the example door on two or three
// nodes at once, each on its own terminal, sharing the door's directory as
// a board's nodes do. Each sees who else is in the tavern, hears what the
// others say at the menu and in the guest book's field, and sees a caller
// gone when they hang up or their door is killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

class TavernRoom : public testing::Test {
 protected:
  TavernRoom() { LayOutTavern(doorDir.path); }

  // The tavern for `alias` on `node`, at its menu.
  std::unique_ptr<DoorTerminal> Enter(const std::string& alias, int node, int emulation,
                                      const DoorMode& mode) {
    DoorOptions options;
    const std::string drop = DropFileText(DropFormat::door32, {.alias = alias,
                                                               .name = alias + " Caller",
                                                               .minutes = 60,
                                                               .emulation = emulation,
                                                               .node = node,
                                                               .security = 50,
                                                               .bbs = "Test BBS"});
    options.command = {TAVERN_DOOR, dir.Write("node" + std::to_string(node) + "/DOOR32.SYS", drop)};
    options.workDir = doorDir.path;
    options.environment = {mode.variable, "DOORKIT_LOG=" + dir.Path("tavern.log")};
    auto door = std::make_unique<DoorTerminal>(options);
    EXPECT_TRUE(door->WaitForText("Leave the tavern")) << alias << "\n" << door->Screen() << door->Diagnostics();
    return door;
  }

  // The row that holds `text` (0: none).
  static int RowWith(const DoorTerminal& door, const std::string& text) {
    for (int row = 1; row <= 24; ++row)
      if (door.Row(row).find(text) != std::string::npos) return row;
    return 0;
  }

  // Lets every door run a little, each read in turn, so that none waits on
  // a full terminal while another is watched.
  static void Settle(const std::vector<DoorTerminal*>& doors) {
    for (DoorTerminal* door : doors) door->Settle(0.02);
  }

  // Until `ready`, watching `door` and letting the others run (10 s).
  static bool WaitOn(DoorTerminal& door, const std::vector<DoorTerminal*>& others,
                     const std::function<bool()>& ready) {
    for (int pass = 0; pass < 200; ++pass) {
      if (door.WaitUntil(ready, 0.03)) return true;
      Settle(others);
    }
    return false;
  }

  TempDir dir;
  TempDir doorDir;
};

TEST_F(TavernRoom, CallersSeeWhoIsHereAndHearWhatTheOthersSay) {
  for (const DoorMode& mode : doorModes) {
    auto ann = Enter("ann", 1, 1, mode);
    auto bob = Enter("bob", 2, 1, mode);
    // Each shows the other under the status row, the first while it waits
    // at the menu.
    EXPECT_EQ(bob->Row(2), "  Also here: ann") << mode.name << "\n" << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return ann->Row(2) == "  Also here: bob"; }))
        << mode.name << "\n" << ann->Screen();
    EXPECT_EQ(ann->CellAttr(2, 3), 0x0B);

    // Bob says a line: Ann's bottom row shows it, her menu as it was.
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:")) << bob->Screen();
    bob->Send("The ale is warm tonight\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: The ale is warm tonight") == 24; }))
        << mode.name << "\n" << ann->Screen();
    EXPECT_EQ(ann->CellAttr(24, 3), 0x0E);
    EXPECT_EQ(RowWith(*ann, "[A] Look at the sign over the door"), 6) << ann->Screen();

    // Ann in the guest book's field, her name half typed: what Bob says
    // comes, and the field goes on where it was.
    ann->Send("s");
    ASSERT_TRUE(ann->WaitForText("Your name:")) << ann->Screen();
    ann->Send("\x7f\x7f\x7f" "Annie");
    ASSERT_TRUE(ann->WaitForText("Your name: Annie")) << ann->Screen();
    bob->Send("x");
    ASSERT_TRUE(bob->WaitForText("Your choice:"));
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:"));
    bob->Send("Sign it well\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Sign it well") == 24; }))
        << mode.name << "\n" << ann->Screen();
    ann->Send(" B\r");
    ASSERT_TRUE(ann->WaitForText("The innkeeper writes: Annie B")) << ann->Screen();
    ann->Send("x");
    ASSERT_TRUE(ann->WaitForText("Your choice:"));

    // A third caller comes and is killed outright (no ending at all): gone
    // from Ann's row all the same.
    auto cat = Enter("cat", 3, 1, mode);
    ASSERT_TRUE(WaitOn(*ann, {bob.get(), cat.get()}, [&] { return ann->Row(2) == "  Also here: bob, cat"; }))
        << mode.name << "\n" << ann->Screen();
    cat->Signal(SIGKILL);
    ASSERT_TRUE(cat->WaitForExit(5));
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return ann->Row(2) == "  Also here: bob"; }))
        << mode.name << "\n" << ann->Screen();

    // A fourth ended by the board (SIGTERM): its door's own ending leaves
    // the room, its files gone with it.
    auto dan = Enter("dan", 4, 1, mode);
    ASSERT_TRUE(WaitOn(*ann, {bob.get(), dan.get()}, [&] { return ann->Row(2) == "  Also here: bob, dan"; }))
        << mode.name << "\n" << ann->Screen();
    dan->Signal(SIGTERM);
    ASSERT_TRUE(dan->WaitForExit(10));
    EXPECT_EQ(dan->ExitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(doorDir.Path("data/tavern.room/4.node")));
    ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return ann->Row(2) == "  Also here: bob"; }))
        << mode.name << "\n" << ann->Screen();

    // Bob hangs up: Ann is alone, and her line reaches nobody.
    bob->CloseLink();
    ASSERT_TRUE(bob->WaitForExit(10));
    EXPECT_EQ(bob->ExitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists(doorDir.Path("data/tavern.room/2.node")));
    ASSERT_TRUE(WaitOn(*ann, {}, [&] { return ann->Row(2) == "  Also here: nobody else"; }))
        << mode.name << "\n" << ann->Screen();
    ann->Send("r");
    ASSERT_TRUE(ann->WaitForText("Your line:"));
    ann->Send("Hello?\r");
    ASSERT_TRUE(ann->WaitForText("Nobody else is here to hear you.")) << ann->Screen();
    ann->Send("x");
    ASSERT_TRUE(ann->WaitForText("Your choice:"));
    ann->Send("q");
    ExpectEnded(*ann, 0, mode.name);
  }
}

// A plain caller has no rows to spare: what is said comes on a line of its
// own under the prompt it waits at, and the prompt again (with the name
// typed so far, in the guest book).
TEST_F(TavernRoom, APlainCallerHearsTheRoomUnderThePromptItWaitsAt) {
  auto ann = Enter("ann", 1, 0, doorModes[0]);
  auto bob = Enter("bob", 2, 1, doorModes[0]);
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "Also here: bob") != 0; })) << ann->Screen();
  const auto say = [&](const std::string& line) {
    bob->Send("r");
    ASSERT_TRUE(bob->WaitForText("Your line:"));
    bob->Send(line + "\r");
    ASSERT_TRUE(bob->WaitForText("The room hears you.")) << bob->Screen();
    bob->Send("x");
    ASSERT_TRUE(bob->WaitForText("Your choice:"));
  };
  say("Evening all");
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Evening all") != 0; }))
      << ann->Screen();
  int row = RowWith(*ann, "bob says: Evening all");
  // The prompt comes after the line (a slow door draws them apart).
  EXPECT_TRUE(ann->WaitUntil([&] { return ann->Row(row + 1) == "  Your choice:" && ann->CursorY() == row + 1; }))
      << ann->Screen();

  ann->Send("s");
  ASSERT_TRUE(ann->WaitForText("Your name: ann")) << ann->Screen();
  ann->Send("e");
  ASSERT_TRUE(ann->WaitForText("Your name: anne")) << ann->Screen();
  say("Welcome, Anne");
  ASSERT_TRUE(WaitOn(*ann, {bob.get()}, [&] { return RowWith(*ann, "bob says: Welcome, Anne") != 0; }))
      << ann->Screen();
  row = RowWith(*ann, "bob says: Welcome, Anne");
  ASSERT_TRUE(ann->WaitUntil([&] { return ann->Row(row + 1) == "  Your name: anne"; })) << ann->Screen();
  ann->Send("\r");
  ASSERT_TRUE(ann->WaitForText("The innkeeper writes: anne")) << ann->Screen();
  ann->Send("x");
  ASSERT_TRUE(ann->WaitForText("Your choice:"));
  ann->Send("q");
  ExpectEnded(*ann, 0, "plain");
  bob->Send("q");
  ExpectEnded(*bob, 0, "ANSI");
}

}  // namespace

namespace {

// A room_worker on `node`, its input a pipe the test holds (closed: the
// caller hangs up), its output thrown away.
struct Worker {
  pid_t pid = -1;
  int input = -1;
  int progress = -1;  // a byte every 50 rounds of its trade
};

Worker StartWorker(const TempDir& dir, int node, int nodes, int count) {
  const std::string drop = dir.Write("worker" + std::to_string(node) + "/DOOR32.SYS",
                                     DropFileText(DropFormat::door32, {.alias = "n" + std::to_string(node),
                                                                       .name = "Node Caller",
                                                                       .minutes = 60,
                                                                       .emulation = 1,
                                                                       .node = node,
                                                                       .security = 50,
                                                                       .bbs = "Test BBS"}));
  int pipeFds[2], progressFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(pipe(progressFds), 0);
  const std::string nodesText = std::to_string(nodes), countText = std::to_string(count);
  const std::string report = dir.Path("report.txt"), errors = dir.Path("errors.txt");
  DoorProcess program;
  program.command = {ROOM_WORKER, drop, nodesText, countText, report};
  program.workDir = dir.path;
  program.input = pipeFds[0];
  program.errors = open(errors.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  program.passed = progressFds[1];
  program.passedAs = 3;
  program.wrapped = false;
  Worker worker;
  worker.pid = StartDoor(program);
  close(program.errors);
  close(pipeFds[0]);
  close(progressFds[1]);
  worker.input = pipeFds[1];
  worker.progress = progressFds[0];
  return worker;
}

int Reap(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Sixteen nodes trade a thousand lines each way with every other, through
// queues of 64, four of them killed outright at random moments: every line
// to a node still there arrives once and in its sender's order, and the
// killed are out of every list as soon as they are gone.
TEST(RoomStress, SixteenNodesTradeEveryLineOnceAndInOrderWhileSomeAreKilled) {
  constexpr int nodes = 16, count = 1000, killed = 4;
  TempDir dir;
  std::vector<Worker> workers;
  for (int node = 1; node <= nodes; ++node) workers.push_back(StartWorker(dir, node, nodes, count));
  // Four of them, each at a moment of its own trade: after a random number
  // of its rounds (a byte every 50), at once.
  std::srand(static_cast<unsigned>(getpid()));
  std::vector<int> victims;
  std::vector<int> atBytes;
  while (static_cast<int>(victims.size()) < killed) {
    const int node = 1 + std::rand() % nodes;
    if (std::find(victims.begin(), victims.end(), node) != victims.end()) continue;
    victims.push_back(node);
    atBytes.push_back(1 + std::rand() % 12);
  }
  for (bool left = true; left;) {
    left = false;
    std::vector<pollfd> watched;
    for (std::size_t i = 0; i < victims.size(); ++i)
      if (atBytes[i] > 0) watched.push_back({workers[static_cast<std::size_t>(victims[i] - 1)].progress, POLLIN, 0});
    if (watched.empty()) break;
    ASSERT_GT(poll(watched.data(), watched.size(), 60'000), 0) << "no victim went on trading";
    for (std::size_t i = 0; i < victims.size(); ++i) {
      if (atBytes[i] <= 0) continue;
      Worker& victim = workers[static_cast<std::size_t>(victims[i] - 1)];
      pollfd one{victim.progress, POLLIN, 0};
      char byte;
      if (poll(&one, 1, 0) == 1 && read(victim.progress, &byte, 1) == 1 && --atBytes[i] == 0) {
        kill(victim.pid, SIGKILL);
        EXPECT_EQ(Reap(victim.pid), 128 + SIGKILL) << victims[i];
      }
      left = left || atBytes[i] > 0;
    }
  }
  // A node that comes after the kills sees the living and itself only.
  const int lister = nodes + 1;
  Worker listing = StartWorker(dir, lister, 1, 0);
  std::string living;
  for (int node = 1; node <= nodes; ++node)
    if (std::find(victims.begin(), victims.end(), node) == victims.end()) living += " " + std::to_string(node);
  // Every survivor done (120 s at most, for a slow machine).
  const auto doneLines = [&] {
    int done = 0;
    for (const std::string& line : LinesOf(dir.Path("report.txt"))) done += line.starts_with("done ");
    return done;
  };
  for (int wait = 0; wait < 1200 && doneLines() < nodes - killed + 1; ++wait) usleep(100'000);
  EXPECT_EQ(doneLines(), nodes - killed + 1) << "killed:" << [&] {
    std::string named;
    for (const int node : victims) named += " " + std::to_string(node);
    return named;
  }() << "\n" << [&] {
    std::string all;
    for (const std::string& line : LinesOf(dir.Path("report.txt"))) all += line + "\n";
    return all;
  }();
  for (Worker& worker : workers) close(worker.input);
  close(listing.input);
  for (int node = 1; node <= nodes; ++node) {
    if (std::find(victims.begin(), victims.end(), node) == victims.end()) {
      EXPECT_EQ(Reap(workers[static_cast<std::size_t>(node - 1)].pid), 0) << node;
    }
  }
  EXPECT_EQ(Reap(listing.pid), 0);

  const std::vector<std::string> report = LinesOf(dir.Path("report.txt"));
  int done = 0;
  for (const std::string& line : report) {
    EXPECT_FALSE(line.starts_with("bad ")) << line;
    if (!line.starts_with("done ")) continue;
    ++done;
    const int node = std::atoi(line.c_str() + 5);
    if (node == lister) {
      EXPECT_EQ(line, "done " + std::to_string(lister) + ": |" + living + " " + std::to_string(lister)) << line;
      continue;
    }
    // Every living sender's thousand lines; the killed ones' lines came
    // in order up to their end (checked as they came).
    for (int from = 1; from <= nodes; ++from) {
      if (from == node || std::find(victims.begin(), victims.end(), from) != victims.end()) continue;
      EXPECT_NE(line.find(" " + std::to_string(from) + "=" + std::to_string(count) + " "), std::string::npos)
          << from << " in " << line;
    }
  }
  EXPECT_EQ(done, nodes - killed + 1);
  EXPECT_EQ(LinesOf(dir.Path("errors.txt")), std::vector<std::string>());
}
