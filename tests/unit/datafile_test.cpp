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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <doorkit/datafile.h>
#include "temp_dir.h"

using namespace doorkit;

namespace {

// These tests run ReadDataFile and ChangeDataFile on files in a temporary directory and then check
// the disk through Contents, which reads the bytes without the kit. A change is a callback that
// edits the contents in place and returns true to have them written or false to leave the file
// alone; Append builds the usual one. The failure tests expect the errno value, and the old
// contents still in place afterwards. Tests that need another user or a file size limit run in a
// forked child through InChild, since both would last for the rest of the process.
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
  // Not empty at the start, so the check below shows that reading a missing file clears the
  // string.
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
  // A new file renamed over the old one would have another inode number; the contents check below
  // covers a write in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Contents(book), "Ann\n");
}

TEST(DataFile, TheNewContentsKeepTheOldFilesPermissions) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  // With the common umask of 022 a new file gets 0644, so 0640 afterwards has to come from the old
  // file.
  chmod(book.c_str(), 0640);
  ASSERT_TRUE(ChangeDataFile(book, Append("Bob\n")));
  struct stat status {};
  stat(book.c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(DataFile, AStrayNewFileOfAKilledChangeNeverCounts) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  // The stray holds 13 bytes and the new contents 8, so writing over it without truncating would
  // leave " a na" at the end.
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
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or print twice.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal gives 100 or more, clear of the codes 0 and 10 to 12 that the bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(DataFile, NoPermissionIsAFailureAndTheOldContentsStay) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  // The other user may enter the directory and read the book, so only the right to write is
  // lacking.
  chmod(dir.path.c_str(), 0755);
  chmod(book.c_str(), 0644);
  // Another user than the file's owner (root cannot be refused anything).
  const int status = InChild([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return 10;
    // When the tests run as an ordinary user, the owner takes away its own write permission. After
    // the setuid above this chmod is simply refused, and 0755 already keeps the child out.
    if (geteuid() != 0) chmod(dir.path.c_str(), 0555);
    DataFileResult changed = ChangeDataFile(book, Append("Bob\n"));
    if (changed || changed.error != EACCES) return 11;
    if (changed.reason.find("Permission denied") == std::string::npos) return 12;
    return 0;
  });
  // The child's chmod changed the directory on disk, so write permission must come back before its
  // files can be deleted.
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents(book), "Ann\n");
}

TEST(DataFile, AFileSizeLimitIsAFailureAndTheOldContentsStay) {
  TempDir dir;
  const std::string book = dir.Write("book.txt", "Ann\n");
  const int status = InChild([&] {
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG instead.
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
  // The new contents would be 20000 + 60000 = 80000 bytes, more than the 65536 the file system
  // holds.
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
  // A directory cannot be removed while something is mounted on it.
  umount(full.c_str());
}

}  // namespace
