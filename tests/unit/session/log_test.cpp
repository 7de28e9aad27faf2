// The sysop's log: one whole line per call, where the sysop or the door
// says, never blocking or failing the door.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <doorkit/console.h>
#include <doorkit/log.h>
#include <doorkit/runtime_error.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>
#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Sets a fixed clock and caller on the fake platform, so that the tests can compare whole log
// lines, stamp included. They name the log file and set their faults after this call.
void AtNight() {
  UseFakePlatform();
  Fake().SetDate(2026, 12, 24);
  Fake().SetTimeOfDay(21, 5, 7);
  Session.node = 3;
  Session.aliasName = "jcaller";
}

TEST(DoorLog, WritesTheTimeTheNodeAndTheCallerToStandardErrorWhereNoFileIsNamed) {
  AtNight();
  DoorLog("the guest book: No space left on device");
  EXPECT_EQ(Fake().errorOutput, "2026-12-24 21:05:07 node 3 jcaller: the guest book: No space left on device\n");
  Session.aliasName = "";
  Session.node = 0;
  // Three seconds in nanoseconds, which moves the stamp from 21:05:07 to 21:05:10.
  Fake().monotonicNs += 3'000'000'000;
  // Each control byte becomes one blank: CR and LF give two, the tab and the escape one each. So a
  // message can neither begin a second log line nor send a control sequence to the terminal.
  DoorLog("a line\r\nwith\tcontrols\x1b[2J");
  EXPECT_EQ(Fake().errorOutput.substr(Fake().errorOutput.find('\n') + 1),
            "2026-12-24 21:05:10 node 0 -: a line  with controls [2J\n");
}

TEST(DoorLog, AppendsToTheFileTheDoorNames) {
  AtNight();
  Fake().memoryFiles["door.log"] = "an older line\n";
  SetLogFile("door.log");
  DoorLog("first");
  // The stamp takes 36 bytes and the line end 1, so 4096 - 37 = 4059 of the 5000 letters remain.
  DoorLog(std::string(5000, 'x'));  // cut to a line of 4096 bytes
  const std::string& log = Fake().memoryFiles["door.log"];
  EXPECT_TRUE(log.starts_with("an older line\n2026-12-24 21:05:07 node 3 jcaller: first\n")) << log;
  // Searching back from size - 2 passes over the final line end and finds the one before it. The
  // last line starts a byte later.
  const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_EQ(last.size(), 4096u);
  EXPECT_EQ(last.back(), '\n');
  EXPECT_EQ(Fake().errorOutput, "");
}

TEST(DoorLog, TheSysopsLogHasTheRunTimeErrorTooAndStandardErrorNothingNew) {
  for (bool logNamed : {true, false}) {
    // RunTimeError ends the process, so it runs in a child, and the test looks at what the child
    // left behind.
    const ChildResult child = RunInChild([logNamed] {
      AtNight();
      if (logNamed) {
        Fake().memoryFiles["door.log"] = "";
        SetLogFile("door.log");
      }
      RunTimeError(ioFileNotFound, "zandrel.cfg");
    });
    EXPECT_EQ(child.status, 2);
    EXPECT_NE(child.shown.find("Runtime error 2: file not found (zandrel.cfg)"), std::string::npos);
    // With no log file named, the error stands on the screen alone and is not sent to standard
    // error instead.
    EXPECT_EQ(child.log, logNamed ? "2026-12-24 21:05:07 node 3 jcaller: Runtime error 2: file not found (zandrel.cfg)\n" : "")
        << logNamed;
    EXPECT_EQ(child.errorOutput, "");
  }
}

TEST(DoorLog, AFileThatWentAwayIsMadeAgain) {
  AtNight();
  TempDir dir;
  const std::string path = dir.Path("door.log");
  SetLogFile(path);
  DoorLog("first");
  // The path now names nothing. A log that held on to the open file would write "second" into
  // door.log.1, and no new door.log would appear.
  ASSERT_EQ(rename(path.c_str(), (path + ".1").c_str()), 0);  // rotated away
  DoorLog("second");
  std::ifstream log(path);
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(logged, "2026-12-24 21:05:07 node 3 jcaller: second\n");
}

TEST(DoorLog, GoesToStandardErrorWithTheReasonWhereTheFileCannotBeOpenedOrWritten) {
  AtNight();
  // The open fails for both lines, but the reason is told only once, before the first.
  Fake().faults["locked.log"].openError = EACCES;
  SetLogFile("locked.log");
  DoorLog("one");
  DoorLog("two");
  EXPECT_EQ(Fake().errorOutput,
            "doorkit: the log locked.log cannot be written (Permission denied): logging to standard error\n"
            "2026-12-24 21:05:07 node 3 jcaller: one\n2026-12-24 21:05:07 node 3 jcaller: two\n");

  AtNight();
  Fake().memoryFiles["full.log"] = "";
  // Here the open succeeds and the write fails, and the line that was being written must still
  // reach standard error.
  Fake().faults["full.log"].writeError = ENOSPC;
  SetLogFile("full.log");
  DoorLog("lost to the disk, kept on standard error");
  DoorLog("and the next");
  EXPECT_EQ(Fake().errorOutput,
            "doorkit: the log full.log cannot be written (No space left on device): logging to standard error\n"
            "2026-12-24 21:05:07 node 3 jcaller: lost to the disk, kept on standard error\n"
            "2026-12-24 21:05:07 node 3 jcaller: and the next\n");
}

// A file that can take only part of a line (here its size limit, as a
// full disk would) keeps none of it: the line is on standard error, after
// the reason, and the file still ends with a whole line.
TEST(DoorLog, ALineTheFileTakesOnlyPartOfIsNotInItAtAll) {
  TempDir dir;
  const std::string path = dir.Write("short.log", "2026-12-24 21:00:00 node 9 ann: earlier\n");
  // The size limit and the ignored signal hold for a whole process, so they are set in a child and
  // do not reach later tests.
  const ChildResult child = RunInChild([&path] {
    AtNight();
    // By default this signal ends a process that writes past its size limit. When it is ignored,
    // the write fails with EFBIG, "File too large".
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{60, 60};  // 20 bytes more than the file holds
    setrlimit(RLIMIT_FSIZE, &limit);
    SetLogFile(path);
    DoorLog("a line far longer than the twenty bytes left");
    DoorLog("and the next");
    // The fake's output is in the child's memory, so the child compares it and reports through its
    // exit status, 0 for a match and 4 otherwise.
    const bool told = Fake().errorOutput ==
                      "doorkit: the log " + path + " cannot be written (File too large): logging to standard error\n"
                      "2026-12-24 21:05:07 node 3 jcaller: a line far longer than the twenty bytes left\n"
                      "2026-12-24 21:05:07 node 3 jcaller: and the next\n";
    std::exit(told ? 0 : 4);
  });
  EXPECT_EQ(child.status, 0) << "standard error was not told";
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "2026-12-24 21:00:00 node 9 ann: earlier\n");
}

TEST(DoorLog, TheSysopsFileWinsOverTheDoors) {
  TempDir dir;
  const std::string sysops = dir.path + "/sysop.log";
  ASSERT_EQ(setenv("DOORKIT_LOG", sysops.c_str(), 1), 0);
  AtNight();
  SetLogFile(dir.path + "/door.log");
  DoorLog("for the sysop");
  // The environment belongs to the whole process, so a variable left set would also apply to the
  // tests after this one.
  unsetenv("DOORKIT_LOG");
  std::ifstream in(sysops);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "2026-12-24 21:05:07 node 3 jcaller: for the sysop\n");
  struct stat status;
  // The door's file must not even be created.
  EXPECT_NE(stat((dir.path + "/door.log").c_str(), &status), 0);
  EXPECT_EQ(stat(sysops.c_str(), &status), 0);
  // The mask comes to 0027: the group may read but not write, and others get nothing. Mode 0640
  // passes, while 0644 leaves 0004 and fails.
  EXPECT_EQ(status.st_mode & 0077 & ~0050, 0u) << "not for everybody to read";
  AtNight();
}

TEST(DoorLog, NeverWaitsForAFifoThatNobodyReads) {
  TempDir dir;
  const std::string fifo = dir.path + "/log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  AtNight();
  SetLogFile(fifo);
  DoorLog("nobody reads this");
  // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO without a
  // reader. A blocking open would hang the test here.
  EXPECT_NE(Fake().errorOutput.find("cannot be written (No such device or address)"), std::string::npos)
      << Fake().errorOutput;
  EXPECT_NE(Fake().errorOutput.find("nobody reads this"), std::string::npos);
}

// Eight nodes log 2000 lines each to one file at once: every line whole,
// none lost.
TEST(DoorLog, LinesFromEveryNodeAtOnceStayWhole) {
  TempDir dir;
  const std::string path = dir.path + "/nodes.log";
  constexpr int nodes = 8, lines = 2000;
  pid_t children[nodes];
  for (int node = 0; node < nodes; ++node) {
    children[node] = fork();
    ASSERT_GE(children[node], 0);
    if (children[node] == 0) {
      AtNight();
      Session.node = node + 1;
      SetLogFile(path);
      // Letter and length both depend on the node, from 100 times "a" for node 1 to 359 times "h"
      // for node 8, so a cut or mixed line cannot pass for a whole one.
      const std::string text(100 + node * 37, static_cast<char>('a' + node));
      for (int i = 0; i < lines; ++i) DoorLog(text);
      // _exit leaves without running the exit handlers the child inherited from the test program.
      _exit(0);
    }
  }
  // Waits for all the children before the file is read, or lines could still be missing from the
  // count.
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
  }
  std::ifstream in(path);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // The colons in the time have no blank after them, so the first match is the one behind the
    // alias.
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const int node = std::stoi(line.substr(line.find("node ") + 5));
    ASSERT_EQ(line.substr(colon + 2), std::string(100 + (node - 1) * 37, static_cast<char>('a' + node - 1))) << line;
    ++count;
  }
  EXPECT_EQ(count, nodes * lines);
}

}  // namespace
