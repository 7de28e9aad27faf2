// A door's data files: whole reads under a shared lock, changes as one step
// under an exclusive one, new contents renamed over the old.
//
// The directory is shared with every other door, script and node of the
// board, so nothing found in it is trusted: no symbolic link is ever
// followed to write or to create, a FIFO or device in a file's place never
// blocks the door, and no file is read past the size the helpers take.
#include "doorkit/datafile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "doorkit/console.h"

namespace doorkit {

namespace {

DataFileResult Failure(int error, std::string_view doing, const std::string& path,
                       const char* why = nullptr) {
  DataFileResult result;
  result.error = error;
  result.reason = std::string(doing) + " " + path + ": " + (why != nullptr ? why : std::strerror(error));
  return result;
}

// The reasons the system's own words would not make clear.
constexpr const char* aLink = "a symbolic link, which the kit never follows";
constexpr const char* notRegular = "not a regular file";
constexpr const char* tooLarge = "File too large (a data file holds at most 64 MiB)";

static_assert(largestDataFile == 64u << 20, "the reason above names the limit");

// The lock that every node takes for the file: "<file>.lock" beside it,
// which is never replaced, so that every node locks the same one. Released
// when `fd` is closed, or by the system when the process dies.
struct Lock {
  int fd = -1;
  ~Lock() {
    if (fd >= 0) close(fd);
  }
};

// Opens the lock without following a link and without blocking (a FIFO
// planted in its place, which locks as well as a file), creating it where
// it is missing.
DataFileResult OpenLock(const std::string& name, int access, Lock& lock) {
  lock.fd = open(name.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (lock.fd < 0) return Failure(errno, "locking", name, errno == ELOOP ? aLink : nullptr);
  return {};
}

DataFileResult TakeLock(const std::string& name, int kind, Lock& lock) {
  while (flock(lock.fd, kind) != 0) {
    if (errno != EINTR) return Failure(errno, "locking", name);
    // A hang-up while another node holds the lock ends the door here,
    // before it has changed anything.
    ConsoleSafePoint();
  }
  return {};
}

// The whole file; a file that does not exist is empty. `mode` is given the
// file's mode (its type and permissions), or 0 when there is no file.
DataFileResult ReadWhole(const std::string& path, std::string& contents, mode_t& mode) {
  contents.clear();
  mode = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? DataFileResult{} : Failure(errno, "reading", path);
  struct stat status {};
  DataFileResult result;
  if (fstat(fd, &status) != 0) {
    result = Failure(errno, "reading", path);
  } else if (S_ISDIR(status.st_mode)) {
    result = Failure(EISDIR, "reading", path);
  } else if (!S_ISREG(status.st_mode)) {
    result = Failure(EINVAL, "reading", path, notRegular);
  } else if (static_cast<std::uint64_t>(status.st_size) > largestDataFile) {
    result = Failure(EFBIG, "reading", path, tooLarge);
  }
  mode = status.st_mode;
  try {
    // One allocation for the whole file, where memory allows it.
    if (result) contents.reserve(static_cast<std::size_t>(status.st_size));
    char block[8192];
    while (result) {
      const ssize_t n = read(fd, block, sizeof block);
      if (n > 0) {
        // The file may have grown since it was measured.
        if (contents.size() + static_cast<std::size_t>(n) > largestDataFile)
          result = Failure(EFBIG, "reading", path, tooLarge);
        else
          contents.append(block, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = Failure(errno, "reading", path);
      }
    }
  } catch (const std::bad_alloc&) {
    result = Failure(ENOMEM, "reading", path);
  }
  close(fd);
  if (!result) contents.clear();
  return result;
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

// A file of the door's own making at `name`: whatever stands there (a .new
// left by a killed change, or a link, FIFO or file planted by someone
// else) is removed first, never opened, and the new one is created only
// where nothing stands.
int CreateFresh(const std::string& name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    unlink(name.c_str());
  }
  errno = EEXIST;  // something keeps putting a file back there
  return -1;
}

// The new contents beside the file ("<file>.new", which only the holder of
// the exclusive lock writes), on the disk, then renamed over the file, and
// the rename itself on the disk. The new file keeps the old one's
// permissions (`mode`); a first one (mode 0) gets the door's umask.
DataFileResult Replace(const std::string& path, const std::string& contents, mode_t mode) {
  const std::string name = path + ".new";
  // A file too large to be read again is never written.
  if (contents.size() > largestDataFile) return Failure(EFBIG, "writing", name, tooLarge);
  const int fd = CreateFresh(name);
  if (fd < 0) return Failure(errno, "writing", name);
  DataFileResult result = WriteAll(fd, contents, name);
  if (result && mode != 0 && fchmod(fd, mode & 07777) != 0) result = Failure(errno, "writing", name);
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
  contents.clear();
  const std::string path(given);
  // Under the shared lock where there is one to take. Where there is not
  // (a read-only directory, where the lock cannot be made, and so no node
  // can change the file either), the file is read all the same: a change
  // replaces it whole, so no read ever sees one half made.
  Lock lock;
  const std::string name = path + ".lock";
  if (OpenLock(name, O_RDONLY, lock)) TakeLock(name, LOCK_SH, lock);
  mode_t mode;
  return ReadWhole(path, contents, mode);
}

DataFileResult ChangeDataFile(std::string_view given, const std::function<bool(std::string&)>& change) {
  ConsoleSafePoint();
  const std::string path(given);
  const std::string name = path + ".lock";
  Lock lock;
  if (DataFileResult opened = OpenLock(name, O_RDWR, lock); !opened) return opened;
  if (DataFileResult locked = TakeLock(name, LOCK_EX, lock); !locked) return locked;
  std::string contents;
  mode_t mode;
  if (DataFileResult read = ReadWhole(path, contents, mode); !read) return read;
  if (!change(contents)) return {};
  return Replace(path, contents, mode);
}

}  // namespace doorkit
