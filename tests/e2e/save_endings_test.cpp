// A door saving a caller's move when the caller hangs up: the save is
// kept, once, the door's exit handler runs, the door ends with status 0 and
// leaves no lock held; a save that outlasts its bound after the hang-up is
// abandoned whole, within the bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lock of the file is free: nobody holds it (a door that hung on its
// own lock would).
bool LockFree(const std::string& file) {
  const int fd = open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Under a wrapper (valgrind) the kit's own work on a large file takes far
// longer than on the machine itself: those cases are the plain suite's.
bool Wrapped() {
  const char* wrapper = std::getenv("DOOR_WRAPPER");
  return wrapper != nullptr && wrapper[0] != '\0';
}

struct Saving {
  std::unique_ptr<DoorTerminal> door;
  std::string file;
};

// The door started on `dir`'s data file, at its prompt, and made to save.
Saving StartSaving(TempDir& dir, double ms, bool safe) {
  dir.Write("DOOR32.SYS", Door32());
  Saving saving;
  saving.file = dir.Path("book.txt");
  DoorOptions options;
  options.command = {SAVE_DOOR, "DOOR32.SYS", saving.file, std::to_string(ms)};
  if (safe) options.command.push_back("safe");
  options.workDir = dir.path;
  saving.door = std::make_unique<DoorTerminal>(options);
  EXPECT_TRUE(saving.door->WaitForText("ready")) << saving.door->Screen() << saving.door->Diagnostics();
  saving.door->Send("s");
  EXPECT_TRUE(saving.door->WaitForText("saving")) << saving.door->Screen();
  return saving;
}

TEST(SaveEndings, AHangUpWhileTheDoorSavesKeepsTheSaveAndRunsTheExitHandler) {
  const struct {
    const char* name;
    double ms;
    bool safe;
    std::size_t megabytes;  // the file's size before the save
  } cases[] = {{"a 200 ms save", 200, false, 0},
               {"a 200 ms save with safe points in it", 200, true, 0},
               {"the kit's own work on a 57 MB file", 0, false, 57}};
  for (const auto& c : cases) {
    if (c.megabytes > 0 && Wrapped()) continue;
    TempDir dir;
    if (c.megabytes > 0) dir.Write("book.txt", std::string(c.megabytes << 20, 'x') + "\n");
    Saving saving = StartSaving(dir, c.ms, c.safe);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    saving.door->Signal(SIGHUP);
    ExpectEnded(*saving.door, 0, c.name);
    const std::string saved = Contents(saving.file);
    EXPECT_EQ(CountOf(saved, "save 1\n"), 1) << c.name;
    EXPECT_TRUE(saved.ends_with("save 1\n[exit]\n")) << c.name;
    EXPECT_NE(saving.door->Screen().find("[saved]"), std::string::npos) << c.name << "\n" << saving.door->Screen();
    EXPECT_TRUE(LockFree(saving.file)) << c.name;
  }
}

TEST(SaveEndings, FortyHangUpsAtRandomMomentsOfSavingKeepFortySavesEachOnce) {
  if (Wrapped()) GTEST_SKIP() << "timed by the machine's own speed: the plain suite's";
  std::mt19937 random(20270101);
  std::uniform_int_distribution<int> moment(0, 260);
  for (int run = 0; run < 40; ++run) {
    TempDir dir;
    Saving saving = StartSaving(dir, 200, run % 2 == 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    saving.door->Signal(run % 3 == 0 ? SIGTERM : SIGHUP);
    const std::string what = "run " + std::to_string(run);
    ExpectEnded(*saving.door, 0, what);
    EXPECT_EQ(Contents(saving.file), "save 1\n[exit]\n") << what;
  }
}

TEST(SaveEndings, ASaveThatOutlastsItsBoundIsAbandonedWholeWithinTheBound) {
  TempDir dir;
  dir.Write("book.txt", "before\n");
  Saving saving = StartSaving(dir, 8000, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  saving.door->Signal(SIGHUP);
  ASSERT_TRUE(saving.door->WaitForExit(10));
  EXPECT_EQ(saving.door->ExitStatus(), 0);
  // Three seconds after the hang-up, with the harness's own slack.
  EXPECT_LT(saving.door->SecondsToExit(), 4.5);
  EXPECT_EQ(Contents(saving.file), "before\n");
  EXPECT_EQ(saving.door->Screen().find("[saved]"), std::string::npos);
  EXPECT_TRUE(SameModes(saving.door->ModesBefore(), saving.door->ModesNow()));
}

}  // namespace
