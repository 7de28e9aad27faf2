// Eight nodes change one data file at once, hundreds of times each, while
// some of them are killed (SIGKILL) or hung up on (SIGHUP) at random
// moments: nothing is lost, nothing is torn, and a dead node's lock never
// holds the others up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_spawn.h"
#include "temp_dir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DataFiles, EightNodesWithKillsAndHangUpsLoseAndTearNothing) {
  TempDir dir;
  const std::string file = dir.Path("scores.dat");
  const std::string report = dir.Path("reported");
  constexpr int nodes = 8;
  constexpr int changes = 300;
  std::mt19937 random(20261222);
  std::set<std::string> reportedSoFar;
  int signalled = 0;  // nodes ended by a signal so far, in every round
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> pids;
    for (int node = 0; node < nodes; ++node) {
      DoorProcess worker;
      worker.command = {DATA_WORKER, file, std::to_string(changes), std::to_string(round * nodes + node), report};
      worker.workDir = dir.path;
      worker.wrapped = false;
      pids.push_back(StartDoor(worker));
    }
    // Three nodes of the eight are ended at random moments of their work.
    std::vector<int> order(nodes);
    for (int i = 0; i < nodes; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::uniform_int_distribution<int> pause(1, 120);
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      kill(pids[order[i]], i % 2 == 0 ? SIGKILL : SIGHUP);
    }
    // Every node ends: a lock is never left held by one that died.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int ended = 0;
    std::vector<bool> done(nodes, false);
    while (ended < nodes && std::chrono::steady_clock::now() < deadline) {
      for (int i = 0; i < nodes; ++i) {
        int status = 0;
        if (done[i] || waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
        done[i] = true;
        ++ended;
        // A SIGHUP before the kit's handler is in place (the process just
        // started) ends it as SIGKILL does.
        const bool byKill = WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGHUP);
        const bool byHangUp = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                              std::find(order.begin(), order.begin() + 3, i) != order.begin() + 3;
        EXPECT_TRUE(byKill || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << ", node " << i << ": status " << status;
        if (byKill || byHangUp) ++signalled;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < nodes; ++i)
      if (!done[i]) kill(pids[i], SIGKILL);
    ASSERT_EQ(ended, nodes) << "round " << round << ": nodes still waiting for a lock";

    // The file parses: the counter, then one whole line per change.
    const std::vector<std::string> lines = Lines(Contents(file));
    ASSERT_FALSE(lines.empty());
    const std::regex counter("count ([0-9]+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, counter)) << lines[0];
    const long count = std::stol(match[1]);
    const std::regex change("[0-9]+ [0-9]+");
    std::set<std::string> inFile;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      ASSERT_TRUE(std::regex_match(lines[i], change)) << "a torn line: " << lines[i];
      EXPECT_TRUE(inFile.insert(lines[i]).second) << "twice: " << lines[i];
    }
    EXPECT_EQ(count, static_cast<long>(inFile.size()));
    // Every change reported as made is in the file; beyond them, at most
    // one change per node ended between its rename and its report.
    for (const std::string& line : Lines(Contents(report))) {
      reportedSoFar.insert(line);
      EXPECT_TRUE(inFile.count(line)) << "reported but lost: " << line;
    }
    EXPECT_GE(count, static_cast<long>(reportedSoFar.size()));
    EXPECT_LE(count, static_cast<long>(reportedSoFar.size()) + signalled) << "round " << round;
  }
  std::printf("data file: %zu changes reported by 24 nodes (%d ended by a signal), all in the file\n",
              reportedSoFar.size(), signalled);
}

// A node killed while it holds the exclusive lock, in the middle of its
// change: the next node goes on at once, and finds the old contents whole.
TEST(DataFiles, ANodeKilledInsideItsChangeHoldsNobodyUp) {
  TempDir dir;
  const std::string file = dir.Write("scores.dat", "count 1\n7 0\n");
  const std::string report = dir.Path("reported");
  auto start = [&](const std::string& changes, const std::string& id) {
    DoorProcess worker;
    worker.command = {DATA_WORKER, file, changes, id, report};
    worker.workDir = dir.path;
    worker.wrapped = false;
    return StartDoor(worker);
  };
  auto ended = [](pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; };
  const pid_t holder = start("hold", "1");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Contents(report) != "holding\n" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Contents(report), "holding\n");
  // The next node waits for the lock while the holder lives.
  const pid_t next = start("1", "2");
  int status = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ended(next, status)) << "the lock did not hold";
  kill(holder, SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  waitpid(holder, nullptr, 0);
  while (!ended(next, status) && std::chrono::steady_clock::now() < killed + std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::printf("the next node's change was made %.1f ms after the holder was killed\n", after * 1000);
  EXPECT_LT(after, 5.0);
  EXPECT_EQ(Contents(file), "count 2\n7 0\n2 0\n");
}

}  // namespace
