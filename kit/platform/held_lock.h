// An exclusive lock on a file of its own, held while the value lives: one
// process at a time in a folder's work (the room's, the league's). Through
// the files table: the file is made where it is missing, a symbolic link
// there is not followed, and then no lock is held (`handle` below zero).
#pragma once

#include <cerrno>
#include <string_view>

#include "platform/in_use.h"

namespace doorkit::detail {

struct HeldLock {
  int handle = -1;
  int error = 0;  // why none is held: the negated error number
  explicit HeldLock(std::string_view path) {
    handle = Files().openLock(path, true);
    if (handle < 0) {
      error = handle;
      return;
    }
    int taken;
    do {
      taken = Files().lock(handle, true);
    } while (taken == -EINTR);
    if (taken != 0) {
      Files().closeFile(handle);
      handle = -1;
      error = taken;
    }
  }
  ~HeldLock() {
    if (handle >= 0) Files().closeFile(handle);
  }
  bool Held() const { return handle >= 0; }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
};

}  // namespace doorkit::detail
