// A door's data files: whole reads under a shared lock, changes as one step
// under an exclusive one, new contents renamed over the old.
//
// The directory is shared with every other door, script and node of the
// board, so nothing found in it is trusted: no symbolic link is ever
// followed to write or to create, a FIFO or device in a file's place never
// blocks the door, and no file is read past the size the helpers take.
#include "doorkit/datafile.h"

#include <cstdlib>

#include <errno.h>

#include <cstring>
#include <new>

#include "doorkit/console.h"

#include "platform/in_use.h"
#include "session/files_state.h"

namespace doorkit {

using detail::Files;

namespace {

// The reasons the system's own words would not make clear.
constexpr const char* aLink = "a symbolic link, which the kit never follows";
constexpr const char* notRegular = "not a regular file";
constexpr const char* tooLarge = "File too large (a data file holds at most 64 MiB)";

static_assert(largestDataFile == 64u << 20, "the reason above names the limit");

DataFileResult Failure(int error, std::string_view doing, const std::string& path,
                       const char* why = nullptr) {
  DataFileResult result;
  result.error = error;
  result.reason = std::string(doing) + " " + path + ": " + (why != nullptr ? why : std::strerror(error));
  return result;
}

// A negated error number from the files table, as a failure.
DataFileResult Failed(int negated, std::string_view doing, const std::string& path) {
  return Failure(-negated, doing, path, negated == -ELOOP ? aLink : nullptr);
}

// An open file of the files table, closed when it goes.
struct Handle {
  int handle = -1;
  ~Handle() {
    if (handle >= 0) Files().closeFile(handle);
  }
};

// The lock that every node takes for the file: "<file>.lock" beside it,
// which is never replaced, so that every node locks the same one. Released
// when it is closed, or by the system when the process dies.
DataFileResult TakeLock(const std::string& name, bool forChange, Handle& lock) {
  lock.handle = Files().openLock(name, forChange);
  if (lock.handle < 0) return Failed(lock.handle, "locking", name);
  for (;;) {
    const int taken = Files().lock(lock.handle, forChange);
    if (taken == 0) return {};
    if (taken != -EINTR) return Failed(taken, "locking", name);
    // A hang-up while another node holds the lock ends the door here,
    // before it has changed anything.
    ConsoleSafePoint();
  }
}

// The whole file; a file that does not exist is empty. `permissions` is
// given the file's, or -1 when there is no file.
DataFileResult ReadWhole(const std::string& path, std::string& contents, int& permissions) {
  contents.clear();
  permissions = -1;
  Handle file;
  file.handle = Files().openFile(path);
  if (file.handle == -ENOENT) return {};
  if (file.handle < 0) return Failed(file.handle, "reading", path);
  FileInfo info;
  if (const int got = Files().fileInfo(file.handle, info); got != 0) return Failed(got, "reading", path);
  if (!info.regular) return Failure(EINVAL, "reading", path, notRegular);
  if (static_cast<std::uint64_t>(info.size) > largestDataFile) return Failure(EFBIG, "reading", path, tooLarge);
  permissions = static_cast<int>(info.permissions);
  DataFileResult result;
  try {
    // One allocation for the whole file, where memory allows it.
    contents.reserve(static_cast<std::size_t>(info.size));
    char block[8192];
    while (result) {
      const long n = Files().readFile(file.handle, block, sizeof block);
      if (n > 0) {
        // The file may have grown since it was measured.
        if (contents.size() + static_cast<std::size_t>(n) > largestDataFile)
          result = Failure(EFBIG, "reading", path, tooLarge);
        else
          contents.append(block, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else {
        result = Failed(static_cast<int>(n), "reading", path);
      }
    }
  } catch (const std::bad_alloc&) {
    result = Failure(ENOMEM, "reading", path);
  }
  if (!result) contents.clear();
  return result;
}

// The new contents beside the file ("<file>.new", which only the holder of
// the exclusive lock writes), on the disk, then renamed over the file. The
// new file keeps the old one's permissions; a first one gets the door's
// umask.
DataFileResult Replace(const std::string& path, const std::string& contents, int permissions) {
  const std::string name = path + ".new";
  // A file too large to be read again is never written.
  if (contents.size() > largestDataFile) return Failure(EFBIG, "writing", name, tooLarge);
  if (const int written = Files().writeBeside(name, contents.data(), contents.size(), permissions); written != 0)
    return Failed(written, "writing", name);
  if (const int replaced = Files().replaceFile(name, path); replaced != 0) {
    Files().removeFile(name);
    return Failed(replaced, "replacing", path);
  }
  return {};
}

}  // namespace

namespace {

// Where a data file named so lives: a bare name in the data directory, a
// name with a slash as given.
std::string WhereDataLives(std::string_view given) {
  return given.find('/') == std::string_view::npos ? DataFilePath(given) : std::string(given);
}

}  // namespace

DataFileResult ReadDataFile(std::string_view given, std::string& contents) {
  ConsoleSafePoint();
  contents.clear();
  const std::string path = WhereDataLives(given);
  // Under the shared lock where there is one to take. Where there is not
  // (a read-only directory, where the lock cannot be made, and so no node
  // can change the file either), the file is read all the same: a change
  // replaces it whole, so no read ever sees one half made.
  Handle lock;
  TakeLock(path + ".lock", false, lock);
  int permissions;
  return ReadWhole(path, contents, permissions);
}

DataFileResult ChangeDataFile(std::string_view given, const std::function<bool(std::string&)>& change) {
  ConsoleSafePoint();
  const std::string path = WhereDataLives(given);
  Handle lock;
  if (DataFileResult locked = TakeLock(path + ".lock", true, lock); !locked) return locked;
  std::string contents;
  int permissions;
  if (DataFileResult read = ReadWhole(path, contents, permissions); !read) return read;
  if (!change(contents)) return {};
  return Replace(path, contents, permissions);
}

void SetDataDirectory(std::string_view directory) {
  char (&kept)[sizeof detail::doorFiles.dataDirectory] = detail::doorFiles.dataDirectory;
  const std::size_t n = directory.size() < sizeof kept - 1 ? directory.size() : sizeof kept - 1;
  std::memcpy(kept, directory.data(), n);
  kept[n] = '\0';
}

std::string DataDirectory() {
  const char* sysop = std::getenv("DOORKIT_DATA");
  if (sysop != nullptr && sysop[0] != '\0') return sysop;
  return detail::doorFiles.dataDirectory;
}

std::string DataFilePath(std::string_view name) {
  std::string path = DataDirectory();
  if (path.empty()) return std::string(name);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace doorkit
