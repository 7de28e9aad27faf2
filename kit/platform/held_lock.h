// An exclusive lock on a file of its own, held while the value lives: one
// process at a time in a folder's work (the room's, the league's). The file
// is made where it is missing; a symbolic link there is not followed, and
// then no lock is held (`fd` below zero).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace doorkit::detail {

struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& path) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd >= 0)
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~HeldLock() {
    if (fd >= 0) close(fd);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
};

}  // namespace doorkit::detail
