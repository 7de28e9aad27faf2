// The system's files (POSIX): opened by path, read in blocks or at an
// offset, looked up; and the data files' locks, new files written beside
// the old and renamed over them. Results below zero are the negated system
// error number.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/in_use.h"
#include "platform/wake.h"

namespace doorkit::detail {

namespace {

// A path as the system wants it: NUL-terminated, with no NUL inside.
bool SystemPath(std::string_view path, char (&buffer)[PATH_MAX]) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  return true;
}

constexpr int openFlags = O_CLOEXEC | O_NOCTTY;

int OpenFile(std::string_view path) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  // Not blocking: a FIFO with no writer must not hang the door.
  int fd;
  do {
    fd = open(name, O_RDONLY | O_NONBLOCK | openFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  // A directory opens on Linux but holds no text to read.
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(fd);
    return -EISDIR;
  }
  return fd;
}

long ReadFile(int handle, char* buffer, std::size_t capacity) {
  ssize_t n;
  do {
    n = read(handle, buffer, capacity);
  } while (n < 0 && errno == EINTR);
  return n >= 0 ? n : -errno;
}

long ReadFileAt(int handle, char* buffer, std::size_t capacity, std::int64_t offset) {
  ssize_t n;
  do {
    n = pread(handle, buffer, capacity, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n >= 0 ? n : -errno;
}

void Tell(const struct stat& status, FileInfo& info) {
  info.regular = S_ISREG(status.st_mode);
  info.folder = S_ISDIR(status.st_mode);
  info.link = S_ISLNK(status.st_mode);
  info.fifo = S_ISFIFO(status.st_mode);
  info.size = status.st_size;
  info.permissions = status.st_mode & 07777;
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.inode = static_cast<std::uint64_t>(status.st_ino);
  info.modified = static_cast<std::int64_t>(status.st_mtime);
}

int Info(int handle, FileInfo& info) {
  struct stat status;
  if (fstat(handle, &status) != 0) return -errno;
  Tell(status, info);
  return 0;
}

int CloseFile(int handle) {
  // On Linux the descriptor is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return -errno;
  return 0;
}

bool EntryExists(std::string_view path) {
  char name[PATH_MAX];
  struct stat status;
  return SystemPath(path, name) && stat(name, &status) == 0;
}

int OpenLock(std::string_view path, bool forChange) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  // Without blocking: a FIFO planted in its place locks as well as a file.
  const int access = forChange ? O_RDWR : O_RDONLY;
  int fd;
  do {
    fd = open(name, access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | openFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  // A lock file another user made (the sysop's own try-out, run as root)
  // locks as well read-only: flock needs no write access.
  if (fd < 0 && errno == EACCES && forChange) {
    do {
      fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | openFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT) errno = EACCES;
  }
  return fd >= 0 ? fd : -errno;
}

int Lock(int handle, bool exclusive) {
  return flock(handle, exclusive ? LOCK_EX : LOCK_SH) == 0 ? 0 : -errno;
}

// A file of the door's own making at `name`: whatever stands there (a file
// left by a killed process, or a link, FIFO or file planted by someone
// else) is removed first, never opened, and the new one is created only
// where nothing stands.
int CreateFresh(const char* name) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | openFlags, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
    unlink(name);
  }
  return -EEXIST;  // something keeps putting a file back there
}

int WriteAll(int fd, const char* bytes, std::size_t left) {
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n > 0) {
      bytes += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return -errno;
    }
  }
  return 0;
}

int WriteBeside(std::string_view path, const char* bytes, std::size_t count, int permissions) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  const int fd = CreateFresh(name);
  if (fd < 0) return fd;
  int result = WriteAll(fd, bytes, count);
  if (result == 0 && permissions >= 0 && fchmod(fd, static_cast<mode_t>(permissions)) != 0) result = -errno;
  if (result == 0 && fsync(fd) != 0) result = -errno;
  if (close(fd) != 0 && result == 0 && errno != EINTR) result = -errno;
  if (result != 0) unlink(name);
  return result;
}

int ReplaceFile(std::string_view from, std::string_view to) {
  char source[PATH_MAX], target[PATH_MAX];
  if (!SystemPath(from, source) || !SystemPath(to, target)) return -ENOENT;
  if (rename(source, target) != 0) return -errno;
  // The rename is made; a directory that cannot be flushed (some file
  // systems refuse) leaves it to the system's own time.
  char* slash = std::strrchr(target, '/');
  const char* directory = ".";
  if (slash == target) {
    directory = "/";
  } else if (slash != nullptr) {
    *slash = '\0';
    directory = target;
  }
  const int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

int RemoveFile(std::string_view path) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  return unlink(name) == 0 ? 0 : -errno;
}

int MakeFolder(std::string_view path, unsigned permissions) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  return mkdir(name, static_cast<mode_t>(permissions)) == 0 ? 0 : -errno;
}

int ListFolder(std::string_view path, void (*each)(void* context, std::string_view name), void* context) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  DIR* folder = opendir(name);
  if (folder == nullptr) return -errno;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view found = entry->d_name;
    if (found != "." && found != "..") each(context, found);
  }
  closedir(folder);
  return 0;
}

int PathInfo(std::string_view path, FileInfo& info) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  struct stat status;
  if (lstat(name, &status) != 0) return -errno;
  Tell(status, info);
  return 0;
}

int MayUse(std::string_view path, bool writing) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  return access(name, writing ? R_OK | W_OK : R_OK) == 0 ? 0 : -errno;
}

int RenameFile(std::string_view from, std::string_view to) {
  char source[PATH_MAX], target[PATH_MAX];
  if (!SystemPath(from, source) || !SystemPath(to, target)) return -ENOENT;
  return rename(source, target) == 0 ? 0 : -errno;
}

int LinkFile(std::string_view from, std::string_view to) {
  char source[PATH_MAX], target[PATH_MAX];
  if (!SystemPath(from, source) || !SystemPath(to, target)) return -ENOENT;
  return link(source, target) == 0 ? 0 : -errno;
}

int OpenInPlace(std::string_view path, int how, unsigned permissions) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  int flags = (how & FilePlatform::openForChange) != 0 ? O_RDWR : O_RDONLY;
  if ((how & (FilePlatform::openMaking | FilePlatform::openFresh)) != 0) flags |= O_CREAT;
  if ((how & FilePlatform::openFresh) != 0) flags |= O_EXCL;
  if ((how & FilePlatform::openEmptied) != 0) flags |= O_TRUNC;
  int fd;
  do {
    fd = open(name, flags | O_NOFOLLOW | O_NONBLOCK | openFlags, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? AboveStandard(fd) : -errno;
}

long WriteFileAt(int handle, const char* bytes, std::size_t count, std::int64_t offset) {
  ssize_t n;
  do {
    n = offset < 0 ? write(handle, bytes, count) : pwrite(handle, bytes, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n >= 0 ? n : -errno;
}

int FlushFile(int handle) { return fsync(handle) == 0 ? 0 : -errno; }

int TryLock(int handle, bool exclusive) {
  if (flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? -EWOULDBLOCK : -errno;
}

int MakeFifo(std::string_view path, unsigned permissions) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  return mkfifo(name, static_cast<mode_t>(permissions)) == 0 ? 0 : -errno;
}

int OpenFifo(std::string_view path, bool writing) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  int fd;
  do {
    fd = open(name, (writing ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | openFlags);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? AboveStandard(fd) : -errno;
}

int SetModified(std::string_view path, std::int64_t seconds) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int OpenAppend(std::string_view path) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  int fd;
  do {
    fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | openFlags, 0640);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? AboveStandard(fd) : -errno;
}

// A file that took only the first `written` bytes of an append (a full
// disk, the file-size limit): the rest is tried once more, for the reason
// it is refused, and what was written is taken back, so that a line is in
// the file whole or not at all and the next one starts a line of its own.
// It is taken back only where nothing has been appended after it (the file
// still ends where this write ended).
long TakeBack(int handle, const char* rest, std::size_t restCount, ssize_t written) {
  ssize_t more;
  do {
    more = write(handle, rest, restCount);
  } while (more < 0 && errno == EINTR);
  if (more >= 0 && static_cast<std::size_t>(more) == restCount) return written + more;
  const int error = more < 0 ? errno : ENOSPC;
  const off_t end = lseek(handle, 0, SEEK_CUR);
  struct stat status;
  if (end >= 0 && fstat(handle, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == end)
    while (ftruncate(handle, end - written - (more > 0 ? more : 0)) != 0 && errno == EINTR) {
    }
  return -error;
}

long AppendFile(int handle, const char* bytes, std::size_t count) {
  // Standard error may be a pipe that nobody reads, opened to block: it is
  // written only when it can take bytes now. A file opened by OpenAppend
  // never blocks (a FIFO's write fails with EAGAIN instead).
  if (handle == STDERR_FILENO) {
    pollfd ready{handle, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return -EAGAIN;
  }
  ssize_t n;
  do {
    n = write(handle, bytes, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -errno;
  if (static_cast<std::size_t>(n) == count || n == 0) return n;
  return TakeBack(handle, bytes + n, count - static_cast<std::size_t>(n), n);
}

}  // namespace

constinit const FilePlatform systemFiles = {
    .openFile = OpenFile,
    .readFile = ReadFile,
    .readFileAt = ReadFileAt,
    .fileInfo = Info,
    .closeFile = CloseFile,
    .entryExists = EntryExists,
    .openLock = OpenLock,
    .lock = Lock,
    .writeBeside = WriteBeside,
    .replaceFile = ReplaceFile,
    .removeFile = RemoveFile,
    .openAppend = OpenAppend,
    .appendFile = AppendFile,
    .makeFolder = MakeFolder,
    .listFolder = ListFolder,
    .pathInfo = PathInfo,
    .mayUse = MayUse,
    .renameFile = RenameFile,
    .linkFile = LinkFile,
    .openInPlace = OpenInPlace,
    .writeFileAt = WriteFileAt,
    .flushFile = FlushFile,
    .tryLock = TryLock,
    .makeFifo = MakeFifo,
    .openFifo = OpenFifo,
    .setModified = SetModified,
};

}  // namespace doorkit::detail
