// A door's data files: whole reads under a shared lock, changes as one step
// under an exclusive one, new contents renamed over the old.
#include "doorkit/datafile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "doorkit/console.h"

namespace doorkit {

namespace {

DataFileResult Failure(int error, std::string_view doing, const std::string& path) {
  DataFileResult result;
  result.error = error;
  result.reason = std::string(doing) + " " + path + ": " + std::strerror(error);
  return result;
}

// The lock that every node takes for the file: "<file>.lock" beside it,
// which is never replaced, so that every node locks the same one. Released
// when `fd` is closed, or by the system when the process dies.
struct Lock {
  int fd = -1;
  ~Lock() {
    if (fd >= 0) close(fd);
  }
};

DataFileResult TakeLock(const std::string& path, int kind, Lock& lock) {
  const std::string name = path + ".lock";
  lock.fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (lock.fd < 0) return Failure(errno, "locking", name);
  while (flock(lock.fd, kind) != 0) {
    if (errno != EINTR) return Failure(errno, "locking", name);
    // A hang-up while another node holds the lock ends the door here,
    // before it has changed anything.
    ConsoleSafePoint();
  }
  return {};
}

// The whole file; a file that does not exist is empty.
DataFileResult ReadWhole(const std::string& path, std::string& contents) {
  contents.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? DataFileResult{} : Failure(errno, "reading", path);
  char block[8192];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      contents.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      close(fd);
      contents.clear();
      return Failure(error, "reading", path);
    }
  }
  close(fd);
  return {};
}

DataFileResult WriteAll(int fd, const std::string& contents, const std::string& name) {
  const char* bytes = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n > 0) {
      bytes += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return Failure(errno, "writing", name);
    }
  }
  return {};
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The new contents beside the file ("<file>.new", which only the holder of
// the exclusive lock writes), on the disk, then renamed over the file, and
// the rename itself on the disk.
DataFileResult Replace(const std::string& path, const std::string& contents) {
  const std::string name = path + ".new";
  // The new file keeps the old one's permissions; a first one gets the
  // door's umask.
  struct stat old {};
  const bool hadFile = stat(path.c_str(), &old) == 0;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Failure(errno, "writing", name);
  DataFileResult result = WriteAll(fd, contents, name);
  if (result && hadFile && fchmod(fd, old.st_mode & 07777) != 0) result = Failure(errno, "writing", name);
  if (result && fsync(fd) != 0) result = Failure(errno, "writing", name);
  if (close(fd) != 0 && result) result = Failure(errno, "writing", name);
  if (result && rename(name.c_str(), path.c_str()) != 0) result = Failure(errno, "replacing", path);
  if (!result) {
    unlink(name.c_str());
    return result;
  }
  const std::string directory = DirectoryOf(path);
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    // The rename is made; a directory that cannot be flushed (some file
    // systems refuse) leaves it to the system's own time.
    fsync(dir);
    close(dir);
  }
  return {};
}

}  // namespace

DataFileResult ReadDataFile(std::string_view given, std::string& contents) {
  ConsoleSafePoint();
  const std::string path(given);
  contents.clear();
  Lock lock;
  if (DataFileResult locked = TakeLock(path, LOCK_SH, lock); !locked) return locked;
  return ReadWhole(path, contents);
}

DataFileResult ChangeDataFile(std::string_view given, const std::function<bool(std::string&)>& change) {
  ConsoleSafePoint();
  const std::string path(given);
  Lock lock;
  if (DataFileResult locked = TakeLock(path, LOCK_EX, lock); !locked) return locked;
  std::string contents;
  if (DataFileResult read = ReadWhole(path, contents); !read) return read;
  if (!change(contents)) return {};
  return Replace(path, contents);
}

}  // namespace doorkit
