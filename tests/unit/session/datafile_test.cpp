// A door's data files: whole reads, changes as one step, and every failure
// told with the old contents left as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <doorkit/datafile.h>
#include <doorkit/testing.h>
#include "temp_dir.h"

using namespace doorkit;
using doorkit::test::FileFault;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

auto Append(std::string text) {
  return [text](std::string& contents) {
    contents += text;
    return true;
  };
}

TEST(DataFile, AFileThatDoesNotExistReadsAsEmptyAndAChangeMakesIt) {
  TempDir dir;
  const std::string book = dir.Path("book.txt");
  std::string contents = "left over";
  ASSERT_TRUE(ReadDataFile(book, contents));
  EXPECT_EQ(contents, "");
  ASSERT_TRUE(ChangeDataFile(book, Append("Ann\n")));
  ASSERT_TRUE(ChangeDataFile(book, Append("Bob\n")));
  ASSERT_TRUE(ReadDataFile(book, contents));
  EXPECT_EQ(contents, "Ann\nBob\n");
  // Nothing beside it but its lock.
  EXPECT_FALSE(std::filesystem::exists(book + ".new"));
}

TEST(DataFile, AChangeThatDeclinesLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  struct stat before {};
  stat(book.c_str(), &before);
  ASSERT_TRUE(ChangeDataFile(book, [](std::string& contents) {
    contents = "never written";
    return false;
  }));
  struct stat after {};
  stat(book.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Contents(book), "Ann\n");
}

TEST(DataFile, TheNewContentsKeepTheOldFilesPermissions) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  chmod(book.c_str(), 0640);
  ASSERT_TRUE(ChangeDataFile(book, Append("Bob\n")));
  struct stat status {};
  stat(book.c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(DataFile, AStrayNewFileOfAKilledChangeNeverCounts) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  dir.Write("book.txt.new", "Ann\nhalf a na");
  std::string contents;
  ASSERT_TRUE(ReadDataFile(book, contents));
  EXPECT_EQ(contents, "Ann\n");
  ASSERT_TRUE(ChangeDataFile(book, Append("Bob\n")));
  EXPECT_EQ(Contents(book), "Ann\nBob\n");
  EXPECT_FALSE(std::filesystem::exists(book + ".new"));
}

TEST(DataFile, APathThatIsADirectoryIsAFailureWithItsReason) {
  TempDir dir;
  const std::string book = dir.MakeDir("book.txt");
  std::string contents;
  DataFileResult read = ReadDataFile(book, contents);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.error, EISDIR);
  EXPECT_EQ(read.reason, "reading " + book + ": Is a directory");
  DataFileResult changed = ChangeDataFile(book, Append("Ann\n"));
  EXPECT_FALSE(changed);
  EXPECT_EQ(changed.error, EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory(book));
}

// Runs `body` in a child and returns its exit status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(DataFile, NoPermissionIsAFailureAndTheOldContentsStay) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  chmod(dir.path.c_str(), 0755);
  chmod(book.c_str(), 0644);
  // Another user than the file's owner (root cannot be refused anything).
  const int status = InChild([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return 10;
    if (geteuid() != 0) chmod(dir.path.c_str(), 0555);
    DataFileResult changed = ChangeDataFile(book, Append("Bob\n"));
    if (changed || changed.error != EACCES) return 11;
    if (changed.reason.find("Permission denied") == std::string::npos) return 12;
    return 0;
  });
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents(book), "Ann\n");
}

// The sysop tried the door as root first: the book and its lock are root's,
// in a directory the board's user may write. The board's user still changes
// the book (its lock, read-only to it, locks as well).
TEST(DataFile, ALockFileOfAnotherUserStillLocks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  ASSERT_TRUE(ChangeDataFile(book, Append("Bob\n")));  // as root: the lock is root's
  chmod(dir.path.c_str(), 0777);
  chmod((book + ".lock").c_str(), 0644);
  const int status = InChild([&] {
    if (setuid(65534) != 0) return 10;
    DataFileResult changed = ChangeDataFile(book, Append("Cy\n"));
    if (!changed) return 11;
    std::string read;
    if (!ReadDataFile(book, read) || read != "Ann\nBob\nCy\n") return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents(book), "Ann\nBob\nCy\n");
}

TEST(DataFiles, LiveWhereTheSysopOrTheDoorSays) {
  test::UseFakePlatform();
  EXPECT_EQ(DataDirectory(), "");
  EXPECT_EQ(DataFilePath("book.txt"), "book.txt");
  SetDataDirectory("data");
  EXPECT_EQ(DataFilePath("book.txt"), "data/book.txt");
  SetDataDirectory("/var/lib/doors/tavern/");
  EXPECT_EQ(DataFilePath("book.txt"), "/var/lib/doors/tavern/book.txt");
  ASSERT_EQ(setenv("DOORKIT_DATA", "/srv/bbs/data", 1), 0);
  EXPECT_EQ(DataDirectory(), "/srv/bbs/data");
  EXPECT_EQ(DataFilePath("book.txt"), "/srv/bbs/data/book.txt");
  unsetenv("DOORKIT_DATA");
  test::UseFakePlatform();
  EXPECT_EQ(DataFilePath("book.txt"), "book.txt") << "a fresh kit";
}

// The helpers put a bare name in the data directory the door or the sysop
// names, lock and all; a name with a slash stands as it is; with no
// directory, the working directory.
TEST(DataFiles, ABareNameLivesInTheDataDirectory) {
  struct Case {
    const char* name;
    const char* doorDirectory;  // nullptr: none
    const char* sysopDirectory;
    const char* given;
    const char* lands;  // where the file is, from the test's directory
  };
  const Case cases[] = {
      {"the door's directory", "data", nullptr, "players.dat", "data/players.dat"},
      {"the sysop's directory over the door's", "data", "sysop", "players.dat", "sysop/players.dat"},
      {"no directory", nullptr, nullptr, "players.dat", "players.dat"},
      {"a name with a slash", "data", nullptr, "./players.dat", "players.dat"},
      {"a path of DataFilePath's", "data", nullptr, "data/players.dat", "data/players.dat"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("data");
    dir.MakeDir("sysop");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    test::UseFakePlatform();
    if (c.doorDirectory != nullptr) SetDataDirectory(c.doorDirectory);
    if (c.sysopDirectory != nullptr) setenv("DOORKIT_DATA", c.sysopDirectory, 1);
    EXPECT_TRUE(ChangeDataFile(c.given, [](std::string& all) {
      all += "jane 12\n";
      return true;
    })) << c.name;
    std::string read;
    EXPECT_TRUE(ReadDataFile(c.given, read)) << c.name;
    EXPECT_EQ(read, "jane 12\n") << c.name;
    unsetenv("DOORKIT_DATA");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(Contents(dir.Path(c.lands)), "jane 12\n") << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir.Path(std::string(c.lands) + ".lock"))) << c.name;
    for (const char* other : {"players.dat", "data/players.dat", "sysop/players.dat"}) {
      if (std::string(other) != c.lands) {
        EXPECT_FALSE(std::filesystem::exists(dir.Path(other))) << c.name << ": " << other;
      }
    }
  }
}

TEST(DataFile, AFileSizeLimitIsAFailureAndTheOldContentsStay) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    DataFileResult changed = ChangeDataFile(book, Append(std::string(5000, 'x')));
    if (changed || changed.error != EFBIG) return 11;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents(book), "Ann\n");
  EXPECT_FALSE(std::filesystem::exists(book + ".new"));
}

TEST(DataFile, AFullFileSystemIsAFailureAndTheOldContentsStay) {
  TempDir dir;
  const std::string full = dir.MakeDir("full");
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no small file system to fill: mounting a 64 KiB tmpfs needs root ("
                 << std::strerror(errno) << ")";
  const std::string book = full + "/book.txt";
  ASSERT_TRUE(ChangeDataFile(book, Append(std::string(20000, 'a'))));
  DataFileResult changed = ChangeDataFile(book, Append(std::string(60000, 'b')));
  EXPECT_FALSE(changed);
  EXPECT_EQ(changed.error, ENOSPC);
  EXPECT_NE(changed.reason.find("No space left on device"), std::string::npos) << changed.reason;
  EXPECT_EQ(Contents(book), std::string(20000, 'a'));
  EXPECT_FALSE(std::filesystem::exists(book + ".new"));
  // A change that fits still goes through.
  EXPECT_TRUE(ChangeDataFile(book, [](std::string& c) {
    c = "small";
    return true;
  }));
  EXPECT_EQ(Contents(book), "small");
  umount(full.c_str());
}

// ---- A directory shared with others: what another door, a script or an
// ---- upload may have left beside the file ----

// Runs `body` in a child that may not take more than five seconds (a wait
// that never ends fails instead of hanging the tests) and returns its exit
// status, 100 + the signal when a signal ended it.
template <typename Body>
int InChildWithin5s(Body body) {
  return InChild([&] {
    alarm(5);
    return body();
  });
}

bool IsLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

TEST(DataFileNeighbours, NothingPlantedBesideTheFileIsWrittenThroughOrBlocksTheDoor) {
  struct Case {
    const char* name;
    void (*plant)(const TempDir& dir, const std::string& book);
    bool changes;        // the change goes through
    const char* reason;  // or fails with this in its reason
    bool reads;          // the old contents read as ever
  };
  const Case cases[] = {
      {"a link at .new to another file",
       [](const TempDir& d, const std::string& book) {
         d.Write("victim.txt", "not the door's\n");
         symlink(d.Path("victim.txt").c_str(), (book + ".new").c_str());
       },
       true, nullptr, true},
      {"a dangling link at .new",
       [](const TempDir& d, const std::string& book) {
         symlink(d.Path("made-by-the-link").c_str(), (book + ".new").c_str());
       },
       true, nullptr, true},
      {"a FIFO at .new", [](const TempDir&, const std::string& book) { mkfifo((book + ".new").c_str(), 0600); },
       true, nullptr, true},
      {"a dangling link at .lock",
       [](const TempDir& d, const std::string& book) {
         symlink(d.Path("made-by-the-link").c_str(), (book + ".lock").c_str());
       },
       false, "a symbolic link", true},
      {"a link at .lock to another file",
       [](const TempDir& d, const std::string& book) {
         d.Write("victim.txt", "not the door's\n");
         symlink(d.Path("victim.txt").c_str(), (book + ".lock").c_str());
       },
       false, "a symbolic link", true},
      // Every node locks the FIFO as it would the file.
      {"a FIFO at .lock", [](const TempDir&, const std::string& book) { mkfifo((book + ".lock").c_str(), 0600); },
       true, nullptr, true},
      {"a FIFO in the file's own place",
       [](const TempDir&, const std::string& book) {
         unlink(book.c_str());
         mkfifo(book.c_str(), 0600);
       },
       false, "not a regular file", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string book = dir.Write("book.txt", "Ann\n");
    c.plant(dir, book);
    const int status = InChildWithin5s([&] {
      std::string contents;
      const DataFileResult read = ReadDataFile(book, contents);
      if (c.reads && (!read || contents != "Ann\n")) return 10;
      if (!c.reads && (read || read.reason.find(c.reason) == std::string::npos)) return 11;
      const DataFileResult changed = ChangeDataFile(book, Append("Bob\n"));
      if (c.changes != changed.ok()) return 12;
      if (!c.changes && changed.reason.find(c.reason) == std::string::npos) return 13;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.name;
    // The file is the door's own, never a link, and nothing the links
    // named was written or made.
    EXPECT_FALSE(IsLink(book)) << c.name;
    if (c.reads) {
      EXPECT_EQ(Contents(book), c.changes ? "Ann\nBob\n" : "Ann\n") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("made-by-the-link"))) << c.name;
    if (std::filesystem::exists(dir.Path("victim.txt"))) {
      EXPECT_EQ(Contents(dir.Path("victim.txt")), "not the door's\n") << c.name;
    }
    if (c.changes) {
      EXPECT_FALSE(std::filesystem::exists(book + ".new")) << c.name;
    }
  }
}

TEST(DataFileNeighbours, AReadOnlyDirectoryIsReadAsEverAndAChangeThereFailsWithItsReason) {
  for (const bool lockThere : {false, true}) {
    TempDir dir;
    const std::string book = dir.Write("book.txt", "Ann\n");
    if (lockThere) dir.Write("book.txt.lock", "");
    chmod(book.c_str(), 0644);
    chmod(dir.path.c_str(), 0555);
    // Another user than the directory's owner, where the tests run as root
    // (root may write anywhere).
    const int status = InChild([&] {
      if (geteuid() == 0 && setuid(65534) != 0) return 10;
      std::string contents;
      const DataFileResult read = ReadDataFile(book, contents);
      if (!read || contents != "Ann\n") return 11;
      const DataFileResult changed = ChangeDataFile(book, Append("Bob\n"));
      if (changed || changed.reason.find("Permission denied") == std::string::npos) return 12;
      return 0;
    });
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(status, 0) << (lockThere ? "with its lock" : "without a lock");
    EXPECT_EQ(Contents(book), "Ann\n");
  }
}

// Under a sanitizer or valgrind the address space is theirs to lay out.
bool AddressSpaceCanBeLimited() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  const char* preload = std::getenv("LD_PRELOAD");
  return preload == nullptr || std::strstr(preload, "vgpreload") == nullptr;
}

// The address space in use now, in bytes.
long AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

TEST(DataFileSize, AFileOfAnySizeIsAFailureWithItsReasonNeverACrash) {
  TempDir dir;
  // 3 GiB, holes all of it: it costs the disk nothing.
  const std::string huge = dir.Write("huge.txt", "");
  ASSERT_EQ(truncate(huge.c_str(), 3LL << 30), 0);
  const std::string large = dir.Write("large.txt", "");
  ASSERT_EQ(truncate(large.c_str(), 40 << 20), 0);
  struct Case {
    const char* name;
    std::string path;
    long headroom;  // address space allowed beyond what the child has; 0: no limit
    int error;
  };
  const Case cases[] = {
      {"3 GiB", huge, 0, EFBIG},
      {"3 GiB under a 1 GiB address space", huge, -1, EFBIG},
      {"40 MiB, with no memory left for it", large, 16 << 20, ENOMEM},
  };
  for (const Case& c : cases) {
    if (c.headroom != 0 && !AddressSpaceCanBeLimited()) continue;
    const int status = InChild([&] {
      if (c.headroom != 0) {
        const rlim_t limit = c.headroom < 0 ? rlim_t{1} << 30 : static_cast<rlim_t>(AddressSpaceInUse() + c.headroom);
        rlimit space{limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0) return 10;
      }
      std::string contents;
      const DataFileResult read = ReadDataFile(c.path, contents);
      if (read || read.error != c.error || !contents.empty()) return 11;
      const DataFileResult changed = ChangeDataFile(c.path, Append("more"));
      if (changed || changed.error != c.error) return 12;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.name;
  }
  struct stat status {};
  stat(huge.c_str(), &status);
  EXPECT_EQ(status.st_size, 3LL << 30);
  // What a read refuses, it says why, naming the limit.
  std::string contents;
  EXPECT_EQ(ReadDataFile(huge, contents).reason, "reading " + huge + ": File too large (a data file holds at most 64 MiB)");
}

TEST(DataFileSize, AChangeThatGrowsPastTheLimitIsNeverWritten) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  DataFileResult changed = ChangeDataFile(book, [](std::string& contents) {
    contents.resize(largestDataFile + 1, 'x');
    return true;
  });
  EXPECT_FALSE(changed);
  EXPECT_EQ(changed.error, EFBIG);
  EXPECT_EQ(Contents(book), "Ann\n");
  EXPECT_FALSE(std::filesystem::exists(book + ".new"));
}

// ---- Every failure of the file system, on cue ----

struct FileFailureCase {
  const char* name;
  const char* faultOn;  // appended to the file's path
  int FileFault::*kind;
  int error;
  bool readFails;        // ReadDataFile fails too (a read needs no lock)
  const char* reason;    // after the path the reason names
};

TEST(DataFileFailures, EachFailureOfTheFilesIsTheChangesResultAndTheOldContentsStay) {
  const FileFailureCase cases[] = {
      {"the lock", ".lock", &FileFault::lockError, ENOLCK, false, ".lock: No locks available"},
      {"opening the file", "", &FileFault::openError, EACCES, true, ": Permission denied"},
      {"writing the new file", ".new", &FileFault::writeError, ENOSPC, false, ".new: No space left on device"},
      {"replacing the file", "", &FileFault::replaceError, EIO, false, ": Input/output error"},
      {"reading the file", "", &FileFault::readError, EIO, true, ": Input/output error"},
      {"asking the file's size", "", &FileFault::infoError, EOVERFLOW, true, ": Value too large for defined data type"},
  };
  for (const FileFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string book = dir.path + "/book.txt";
    test::UseFakePlatform();
    ASSERT_TRUE(ChangeDataFile(book, Append("Ann\n")));
    FileFault& fault = test::Fake().faults[book + c.faultOn];
    fault.*c.kind = c.error;
    if (c.kind == &FileFault::readError) fault.readErrorAfter = 2;

    DataFileResult changed = ChangeDataFile(book, Append("Bo\n"));
    EXPECT_FALSE(changed);
    EXPECT_EQ(changed.error, c.error);
    EXPECT_NE(changed.reason.find(book + c.reason), std::string::npos) << changed.reason;
    std::string read;
    EXPECT_EQ(static_cast<bool>(ReadDataFile(book, read)), !c.readFails);
    EXPECT_EQ(read, c.readFails ? "" : "Ann\n");

    test::Fake().faults.clear();
    EXPECT_EQ(Contents(book), "Ann\n");
    EXPECT_FALSE(std::filesystem::exists(book + ".new"));
    EXPECT_TRUE(ChangeDataFile(book, Append("Cy\n")));  // the next change goes through
    EXPECT_EQ(Contents(book), "Ann\nCy\n");
  }
}

}  // namespace
