// The real platform's files: opened for reading by path, read in blocks,
// closed, and looked up, with the system's error numbers passed on.
#include "system_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace doorkit::detail {

namespace {

// A path as the system wants it: NUL-terminated, with no NUL inside.
bool SystemPath(std::string_view path, char (&buffer)[PATH_MAX]) {
  if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos)
    return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  return true;
}

}  // namespace

int SystemOpenFile(std::string_view path) {
  char name[PATH_MAX];
  if (!SystemPath(path, name)) return -ENOENT;
  // Not blocking: a FIFO with no writer must not hang the door.
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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

long SystemReadFile(int handle, char* buffer, std::size_t capacity) {
  ssize_t n;
  do {
    n = read(handle, buffer, capacity);
  } while (n < 0 && errno == EINTR);
  return n >= 0 ? n : -errno;
}

int SystemCloseFile(int handle) {
  // On Linux the descriptor is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return -errno;
  return 0;
}

bool SystemEntryExists(std::string_view path) {
  char name[PATH_MAX];
  struct stat status;
  return SystemPath(path, name) && stat(name, &status) == 0;
}

}  // namespace doorkit::detail
