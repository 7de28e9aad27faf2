// A data change and the session's end: a hang-up or termination at any
// moment of a change waits for it to commit, then ends the session with
// the door's atexit handlers; a change never waits on its own lock; files
// that go with a change go if and only if it commits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <doorkit/doorkit.h>
#include <doorkit/datafile.h>
#include <doorkit/room.h>
#include <doorkit/testing.h>
#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file the children change, and what the door's exit handler adds.
std::string book;

void SaveAtExit() {
  ChangeDataFile(book, [](std::string& all) {
    all += "[exit]\n";
    return true;
  });
  RawWrite("[saved]");
}

// A child that hangs (on its own lock, say) is ended by its alarm: the
// test then sees a signal, not an exit.
void InAChild() {
  UseFakePlatform();
  StartSessionClock(60);
  alarm(20);
}

TEST(DataChangeEndings, AHangUpAtAnyMomentOfAChangeKeepsTheChangeAndRunsTheExitHandlers) {
  const struct {
    const char* name;
    ChangeMoment moment;
  } moments[] = {{"in the door's function", ChangeMoment::inDoorsChange},
                 {"while the kit writes", ChangeMoment::whileWriting},
                 {"just before the rename", ChangeMoment::beforeReplacing}};
  for (const auto& at : moments)
    for (int signal : {SIGHUP, SIGTERM})
      for (bool slow : {false, true})
        for (bool safePoint : {false, true}) {
          const std::string what = std::string(at.name) + (signal == SIGHUP ? ", SIGHUP" : ", SIGTERM") +
                                   (slow ? ", a slow change" : "") + (safePoint ? ", a safe point in it" : "");
          TempDir dir;
          book = dir.Write("book.txt", "Ann\n");
          const ChildResult child = RunInChild([&] {
            InAChild();
            std::atexit(SaveAtExit);
            // Each file call takes 40 ms: the grace time (50 ms) runs out
            // inside the change, as it does for a real 200 ms change.
            if (slow) Fake().SpendOnEachFileCall(0.04);
            Fake().HangUpInChange(at.moment, signal);
            ChangeDataFile(book, [&](std::string& all) {
              if (slow) Fake().Spend(0.2);
              if (safePoint) ConsoleSafePoint();
              all += "Bob\n";
              return true;
            });
            RawWrite("[went on]");
            GetKey();
            std::exit(3);
          });
          EXPECT_TRUE(child.exited) << what;
          EXPECT_EQ(child.status, 0) << what;
          EXPECT_EQ(Contents(book), "Ann\nBob\n[exit]\n") << what;
          EXPECT_TRUE(child.output.ends_with("[saved]")) << what << ": " << child.output;
          EXPECT_EQ(child.output.find("[went on]"), std::string::npos) << what;
        }
}

TEST(DataChangeEndings, AChangeStillRunningAtItsBoundIsAbandonedWhole) {
  TempDir dir;
  book = dir.Write("book.txt", "Ann\n");
  const ChildResult child = RunInChild([] {
    InAChild();
    std::atexit(SaveAtExit);
    Fake().HangUpInChange(ChangeMoment::inDoorsChange);
    ChangeDataFile(book, [](std::string& all) {
      Fake().Spend(10);  // far past the 3 s the change is given
      all += "Bob\n";
      return true;
    });
    std::exit(3);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(Contents(book), "Ann\n");
  // Ended at once: no atexit handler ran, and the closing output was sent.
  EXPECT_EQ(child.output.find("[saved]"), std::string::npos) << child.output;
  EXPECT_TRUE(child.output.ends_with("\r\n")) << child.output;
}

TEST(DataChangeEndings, TheDoorSetsTheBoundOfAChangeAfterAHangUp) {
  for (int boundMs : {1000, 8000}) {
    TempDir dir;
    book = dir.Write("book.txt", "Ann\n");
    RunInChild([boundMs] {
      InAChild();
      SetChangeTimeAfterHangUp(boundMs);
      Fake().HangUpInChange(ChangeMoment::inDoorsChange);
      ChangeDataFile(book, [](std::string& all) {
        Fake().Spend(5);
        all += "Bob\n";
        return true;
      });
      std::exit(3);
    });
    EXPECT_EQ(Contents(book), boundMs > 5000 ? "Ann\nBob\n" : "Ann\n") << boundMs;
  }
}

TEST(DataChangeEndings, AChangeOfTheSameFileInsideItsOwnChangeFailsAtOnce) {
  UseFakePlatform();
  TempDir dir;
  const std::string path = dir.Write("book.txt", "Ann\n");
  DataFileResult inner;
  std::string readInside;
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string& all) {
    inner = ChangeDataFile(path, [](std::string& again) {
      again += "never\n";
      return true;
    });
    EXPECT_TRUE(ReadDataFile(path, readInside));
    all += "Bob\n";
    return true;
  }));
  EXPECT_EQ(inner.error, EDEADLK);
  EXPECT_NE(inner.reason.find("book.txt: this door is changing it already"), std::string::npos) << inner.reason;
  EXPECT_EQ(readInside, "Ann\n");
  EXPECT_EQ(Contents(path), "Ann\nBob\n");
  // Another file inside a change is changed as ever.
  const std::string other = dir.Path("other.txt");
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string&) {
    EXPECT_TRUE(ChangeDataFile(other, [](std::string& all) {
      all = "x";
      return true;
    }));
    return false;
  }));
  EXPECT_EQ(Contents(other), "x");
}

TEST(DataChangeEndings, AnEndingTheDoorMakesInsideItsChangeAbandonsItAndTheExitHandlersChangeRuns) {
  const struct {
    const char* name;
    void (*end)();
  } endings[] = {{"EndSession", [] { EndSession(); }},
                 {"a run-time error", [] { RunTimeError(ioFileNotFound, "zandrel.cfg"); }}};
  for (const auto& ending : endings) {
    TempDir dir;
    book = dir.Write("book.txt", "Ann\n");
    const ChildResult child = RunInChild([&ending] {
      InAChild();
      std::atexit(SaveAtExit);
      ChangeDataFile(book, [&ending](std::string& all) {
        all += "Bob\n";
        ending.end();
        return true;
      });
      std::exit(3);
    });
    EXPECT_TRUE(child.exited) << ending.name << ": the exit handler waited on its own lock";
    EXPECT_EQ(Contents(book), "Ann\n[exit]\n") << ending.name;
    EXPECT_TRUE(child.output.find("[saved]") != std::string::npos) << ending.name;
  }
}

TEST(DataChangeEndings, FilesGoWithAChangeIfAndOnlyIfItCommits) {
  UseFakePlatform();
  TempDir dir;
  const std::string path = dir.Write("scores.txt", "1\n");
  const auto stage = [&dir](const char* name, const char* text) {
    const std::string staged = dir.Write(std::string(name) + ".staged", text);
    EXPECT_TRUE(MoveWhenCommitted(staged, dir.Path(name)));
  };
  // Committed: in place.
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string& all) {
    stage("packet-1", "one");
    all += "2\n";
    return true;
  }));
  EXPECT_EQ(Contents(dir.Path("packet-1")), "one");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("packet-1.staged")));
  // Declined, or the change failed: gone.
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string&) {
    stage("packet-2", "two");
    return false;
  }));
  Fake().faults[path] = {.replaceError = EIO};
  EXPECT_FALSE(ChangeDataFile(path, [&](std::string& all) {
    stage("packet-3", "three");
    all += "3\n";
    return true;
  }));
  Fake().faults.clear();
  for (const char* name : {"packet-2", "packet-2.staged", "packet-3", "packet-3.staged"})
    EXPECT_FALSE(std::filesystem::exists(dir.Path(name))) << name;
  EXPECT_EQ(Contents(path), "1\n2\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".commit"));
  // Outside a change there is nothing to go with.
  EXPECT_EQ(MoveWhenCommitted(dir.Path("a"), dir.Path("b")).error, EINVAL);
  EXPECT_EQ(AfterCommit([] {}).error, EINVAL);
}

TEST(DataChangeEndings, AChangeKilledOnItsWayIsFinishedByTheNextOne) {
  // Killed before its rename: the change never happened, its files go.
  for (ChangeMoment moment : {ChangeMoment::whileWriting, ChangeMoment::beforeReplacing}) {
    TempDir dir;
    const std::string path = dir.Write("scores.txt", "1\n");
    const ChildResult child = RunInChild([&] {
      InAChild();
      Fake().HangUpInChange(moment, SIGKILL);
      ChangeDataFile(path, [&](std::string& all) {
        MoveWhenCommitted(dir.Write("packet.staged", "p"), dir.Path("packet"));
        all += "2\n";
        return true;
      });
    });
    EXPECT_EQ(child.status, SIGKILL);
    UseFakePlatform();
    ASSERT_TRUE(ChangeDataFile(path, [](std::string&) { return false; }));
    EXPECT_EQ(Contents(path), "1\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("packet")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("packet.staged")));
    EXPECT_FALSE(std::filesystem::exists(path + ".commit"));
  }
  // Committed, and a file that could not be moved then: the record stays,
  // and the next change puts it in place.
  TempDir dir;
  const std::string path = dir.Write("scores.txt", "1\n");
  UseFakePlatform();
  Fake().faults[dir.Path("packet")] = {.replaceError = EIO};
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string& all) {
    MoveWhenCommitted(dir.Write("packet.staged", "p"), dir.Path("packet"));
    all += "2\n";
    return true;
  }));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("packet")));
  EXPECT_TRUE(std::filesystem::exists(path + ".commit"));
  Fake().faults.clear();
  std::string read;
  ASSERT_TRUE(ChangeDataFile(path, [&read](std::string& all) {
    read = all;
    return false;
  }));
  EXPECT_EQ(read, "1\n2\n");
  EXPECT_EQ(Contents(dir.Path("packet")), "p");
  EXPECT_FALSE(std::filesystem::exists(path + ".commit"));
}

TEST(DataChangeEndings, WorkAfterACommitRunsWithTheLockLetGoAndOnlyOnCommit) {
  UseFakePlatform();
  TempDir dir;
  const std::string path = dir.Path("scores.txt");
  int ran = 0;
  bool lockFree = false;
  const auto after = [&] {
    ++ran;
    const int fd = open((path + ".lock").c_str(), O_RDWR);
    lockFree = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
  };
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string& all) {
    EXPECT_TRUE(AfterCommit(after));
    all = "1\n";
    return true;
  }));
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(lockFree);
  ASSERT_TRUE(ChangeDataFile(path, [&](std::string&) {
    AfterCommit(after);
    return false;
  }));
  EXPECT_EQ(ran, 1);
}

// Two nodes of a door at once: a room line from one is seen at the
// other's wait, and both change one file in turns.
TEST(Nodes, TwoNodesShareTheRoomAndTheDataFiles) {
  TempDir dir;
  const std::string path = dir.Path("book.txt");
  const auto door = [path](int node, const char* alias) {
    return [=] {
      Session.node = node;
      Session.aliasName = alias;
      StartSessionClock(60);
      SetDataDirectory(path.substr(0, path.rfind('/')));
      JoinRoom("tavern");
      OnRoomMessage([](const RoomMessage& message) { PipeWriteLn(std::string(message.alias) + ": " + std::string(message.line)); });
      for (;;) {
        const std::uint8_t key = GetKey();
        if (key == 'q') return;
        if (key == 's') SendToRoom("hello from " + std::string(alias));
        if (key == 'b')
          ChangeDataFile(path, [&](std::string& all) {
            all += std::string(alias) + "\n";
            return true;
          });
      }
    };
  };
  Node ann(door(1, "ann"));
  Node bob(door(2, "bob"));
  ann.Type("s");
  EXPECT_EQ(bob.Shown().find("ann"), std::string::npos);
  bob.Wait(1);
  EXPECT_NE(bob.Shown().find("ann: hello from ann"), std::string::npos) << bob.Shown();
  bob.Type("b");
  ann.Type("b");
  bob.Type("b");
  EXPECT_EQ(Contents(path), "bob\nann\nbob\n");
  ann.Type("q");
  EXPECT_TRUE(ann.Ended());
  // A hang-up ends a node as a board's does; the other goes on.
  bob.Signal(SIGHUP);
  EXPECT_TRUE(bob.Ended());
  const ChildResult result = bob.End();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
}

}  // namespace
