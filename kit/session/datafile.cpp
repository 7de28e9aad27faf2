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

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "doorkit/console.h"

#include "console/hangup.h"
#include "platform/ending.h"
#include "platform/in_use.h"
#include "session/state.h"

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

// Which file a handle has open: the files table's numbers, or, where it
// tells none, the name it was opened by.
struct Identity {
  std::uint64_t device = 0, inode = 0;
  std::string name;
  bool operator==(const Identity& other) const {
    if (inode != 0 || other.inode != 0) return device == other.device && inode == other.inode;
    return name == other.name;
  }
};

Identity IdentityOf(int handle, const std::string& name) {
  Identity identity;
  identity.name = name;
  FileInfo info;
  if (handle >= 0 && Files().fileInfo(handle, info) == 0) {
    identity.device = info.device;
    identity.inode = info.inode;
  }
  return identity;
}

}  // namespace

// A change under way in this process: its lock's identity, and what goes
// with it (files to move into place, work for after the commit).
struct detail::ChangesUnderWay {
  struct Change {
    Identity lock;
    std::string path;  // the data file
    // Begun once the process was on its way out (from an atexit handler):
    // no ending can abandon it.
    bool begunWhileEnding = false;
    std::vector<std::pair<std::string, std::string>> moves;  // staged, final
    std::vector<std::function<void()>> afterCommit;
  };
  std::vector<Change> stack;
};

namespace {

void ForgetChanges(detail::ChangesUnderWay* changes) { delete changes; }

detail::ChangesUnderWay& Changes() {
  if (detail::sessionState.changes == nullptr) {
    detail::sessionState.changes = new detail::ChangesUnderWay;
    detail::sessionState.forgetChanges = ForgetChanges;
  }
  return *detail::sessionState.changes;
}

// The change of this process that holds the lock `lock`, or null.
detail::ChangesUnderWay::Change* Holding(const Identity& lock) {
  if (detail::sessionState.changes == nullptr) return nullptr;
  for (auto& change : detail::sessionState.changes->stack)
    if (change.lock == lock) return &change;
  return nullptr;
}

// The change on top of the stack while it lives; off the stack however its
// scope is left (an exception in a test included).
struct OnTheStack {
  OnTheStack(const Identity& lock, const std::string& path) {
    Changes().stack.push_back({lock, path, detail::ProcessEnding(), {}, {}});
  }
  ~OnTheStack() { Changes().stack.pop_back(); }
  detail::ChangesUnderWay::Change& Top() { return Changes().stack.back(); }
};

// The session's end waits while the count is up. The normal way out is
// End(), once the lock is let go; an exception (a test's ending) only
// counts it out.
struct CountedChange {
  bool counted = false;
  void Begin() {
    detail::BeginDataChange();
    counted = true;
  }
  void End() {
    if (!counted) return;
    counted = false;
    detail::EndDataChange();
  }
  ~CountedChange() {
    if (counted) detail::DropDataChange();
  }
};

// The lock that every node takes for the file: "<file>.lock" beside it,
// which is never replaced, so that every node locks the same one. Released
// when it is closed, or by the system when the process dies. `held`: this
// process holds it already (its handle is opened, not locked again), in the
// change `holder`.
DataFileResult TakeLock(const std::string& name, bool forChange, Handle& lock, Identity& identity,
                        const detail::ChangesUnderWay::Change*& holder) {
  lock.handle = Files().openLock(name, forChange);
  if (lock.handle < 0) return Failed(lock.handle, "locking", name);
  identity = IdentityOf(lock.handle, name);
  holder = Holding(identity);
  if (holder != nullptr) return {};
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

// ---- The commit record ----
//
// A change with files to move writes "<file>.commit" (beside, then renamed
// into place, so that it is whole or absent) before anything else of it:
//
//   doorkit change 1
//   contents <length> <hash>   the new contents, as the change leaves them
//   move                       (for each file)
//   <staged path>
//   <final path>
//
// and removes it once the files are moved. The next change of the file
// (under its lock, so nothing else is under way) that finds one finishes
// it: the file holds the recorded contents, so the change committed, and
// the staged files still there go into place; or it does not, so the
// change never committed, and they go.

struct CommitRecord {
  std::uint64_t length = 0, hash = 0;
  std::vector<std::pair<std::string, std::string>> moves;
};

// FNV-1a, 64 bits: tells the new contents from the old.
std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string RecordText(const CommitRecord& record) {
  std::string text = "doorkit change 1\ncontents " + std::to_string(record.length) + " " +
                     std::to_string(record.hash) + "\n";
  for (const auto& [from, to] : record.moves) text += "move\n" + from + "\n" + to + "\n";
  return text;
}

bool ParseRecord(std::string_view text, CommitRecord& record) {
  const auto line = [&text]() {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      text = {};
      return std::string_view();
    }
    const std::string_view got = text.substr(0, end);
    text.remove_prefix(end + 1);
    return got;
  };
  if (line() != "doorkit change 1") return false;
  const std::string contents(line());
  unsigned long long length = 0, hash = 0;
  if (std::sscanf(contents.c_str(), "contents %llu %llu", &length, &hash) != 2) return false;
  record.length = length;
  record.hash = hash;
  while (!text.empty()) {
    if (line() != "move") return false;
    const std::string_view from = line(), to = line();
    if (from.empty() || to.empty()) return false;
    record.moves.emplace_back(from, to);
  }
  return true;
}

// Puts each staged file in place, in their order (a rename, then on the
// disk); one moved already is passed over. False where one could not be
// moved: the rest wait with it, and the record stays for the next change
// to try again.
bool MoveInPlace(const std::vector<std::pair<std::string, std::string>>& moves) {
  for (const auto& [from, to] : moves) {
    const int moved = Files().replaceFile(from, to);
    if (moved != 0 && moved != -ENOENT) return false;
  }
  return true;
}

// Finishes what a change of `path` killed half way left, under its lock;
// `contents` are the file's as it stands.
void Settle(const std::string& path, const std::string& contents) {
  const std::string name = path + ".commit";
  std::string text;
  int permissions;
  const bool read = static_cast<bool>(ReadWhole(name, text, permissions));
  if (read && permissions < 0) return;  // the usual case: nothing to finish
  CommitRecord record;
  if (read && ParseRecord(text, record)) {
    if (contents.size() == record.length && HashOf(contents) == record.hash) {
      if (!MoveInPlace(record.moves)) return;
    } else {
      for (const auto& move : record.moves) Files().removeFile(move.first);
    }
  }
  Files().removeFile(name);
}

// The new contents beside the file ("<file>.new", which only the holder of
// the exclusive lock writes), on the disk, then renamed over the file. The
// new file keeps the old one's permissions; a first one gets the door's
// umask. What goes with the change is recorded first, and moved after the
// rename.
DataFileResult Replace(const std::string& path, const std::string& contents, int permissions,
                       const std::vector<std::pair<std::string, std::string>>& moves) {
  const std::string name = path + ".new";
  // A file too large to be read again is never written.
  if (contents.size() > largestDataFile) return Failure(EFBIG, "writing", name, tooLarge);
  const std::string recordName = path + ".commit";
  const auto dropMoves = [&] {
    for (const auto& move : moves) Files().removeFile(move.first);
    Files().removeFile(recordName);
  };
  if (!moves.empty()) {
    CommitRecord record;
    record.length = contents.size();
    record.hash = HashOf(contents);
    record.moves = moves;
    const std::string text = RecordText(record);
    const std::string beside = recordName + ".new";
    int recorded = Files().writeBeside(beside, text.data(), text.size(), -1);
    if (recorded == 0) recorded = Files().replaceFile(beside, recordName);
    if (recorded != 0) {
      Files().removeFile(beside);
      dropMoves();
      return Failed(recorded, "writing", recordName);
    }
  }
  if (const int written = Files().writeBeside(name, contents.data(), contents.size(), permissions); written != 0) {
    if (!moves.empty()) dropMoves();
    return Failed(written, "writing", name);
  }
  if (const int replaced = Files().replaceFile(name, path); replaced != 0) {
    Files().removeFile(name);
    if (!moves.empty()) dropMoves();
    return Failed(replaced, "replacing", path);
  }
  if (!moves.empty() && MoveInPlace(moves)) Files().removeFile(recordName);
  return {};
}

// What goes with a change that does not commit goes.
void Drop(const detail::ChangesUnderWay::Change& change) {
  for (const auto& move : change.moves) Files().removeFile(move.first);
}

}  // namespace

namespace {

// Where a data file named so lives: a bare name in the data directory, a
// name with a slash as given.
std::string WhereDataLives(std::string_view given) {
  return given.find('/') == std::string_view::npos ? DataFilePath(given) : std::string(given);
}

// The change itself, under its lock; `counted` once the session's end
// waits for it, `then` given what runs after its commit.
DataFileResult ChangeUnderLock(const std::string& path, const std::function<bool(std::string&)>& change,
                               CountedChange& counted, std::vector<std::function<void()>>& then) {
  Handle lock;
  Identity identity;
  const detail::ChangesUnderWay::Change* holder = nullptr;
  if (DataFileResult locked = TakeLock(path + ".lock", true, lock, identity, holder); !locked) return locked;
  // The same file changed from inside its own change's function: its lock
  // is this process's, and its contents are the outer change's to write.
  // Only an ending that abandoned the outer change (an atexit handler now
  // runs) lets another change of it go on, under the lock held already.
  if (holder != nullptr && (holder->begunWhileEnding || !detail::ProcessEnding()))
    return Failure(EDEADLK, "changing", path, "this door is changing it already (a change inside its own change)");
  OnTheStack underWay(identity, path);
  counted.Begin();
  std::string contents;
  int permissions;
  if (DataFileResult read = ReadWhole(path, contents, permissions); !read) return read;
  Settle(path, contents);
  if (!change(contents)) {
    Drop(underWay.Top());
    return {};
  }
  const DataFileResult replaced = Replace(path, contents, permissions, underWay.Top().moves);
  if (replaced) then = std::move(underWay.Top().afterCommit);
  return replaced;
}

}  // namespace

DataFileResult ReadDataFile(std::string_view given, std::string& contents) {
  ConsoleSafePoint();
  contents.clear();
  const std::string path = WhereDataLives(given);
  // Under the shared lock where there is one to take. Where there is not
  // (a read-only directory, where the lock cannot be made, and so no node
  // can change the file either), the file is read all the same: a change
  // replaces it whole, so no read ever sees one half made. Where this
  // process is changing the file, its lock is held already.
  Handle lock;
  Identity identity;
  const detail::ChangesUnderWay::Change* holder = nullptr;
  TakeLock(path + ".lock", false, lock, identity, holder);
  int permissions;
  return ReadWhole(path, contents, permissions);
}

DataFileResult ChangeDataFile(std::string_view given, const std::function<bool(std::string&)>& change) {
  ConsoleSafePoint();
  const std::string path = WhereDataLives(given);
  CountedChange counted;
  std::vector<std::function<void()>> then;
  const DataFileResult result = ChangeUnderLock(path, change, counted, then);
  // The lock is let go: an ending that waited for the change is taken now.
  counted.End();
  for (const auto& work : then) work();
  return result;
}

DataFileResult MoveWhenCommitted(std::string_view staged, std::string_view path) {
  if (detail::sessionState.changes == nullptr || detail::sessionState.changes->stack.empty())
    return Failure(EINVAL, "moving", std::string(staged), "not inside a change of a data file");
  if (staged.empty() || path.empty() || staged.find('\n') != std::string_view::npos ||
      path.find('\n') != std::string_view::npos)
    return Failure(EINVAL, "moving", std::string(staged), "not a path a change can record");
  detail::sessionState.changes->stack.back().moves.emplace_back(staged, path);
  return {};
}

std::string DataFileBeingChanged() {
  if (detail::sessionState.changes == nullptr || detail::sessionState.changes->stack.empty()) return "";
  return detail::sessionState.changes->stack.back().path;
}

DataFileResult AfterCommit(std::function<void()> then) {
  if (detail::sessionState.changes == nullptr || detail::sessionState.changes->stack.empty())
    return Failure(EINVAL, "after", "a change", "not inside a change of a data file");
  detail::sessionState.changes->stack.back().afterCommit.push_back(std::move(then));
  return {};
}

void SetChangeTimeAfterHangUp(int milliseconds) {
  detail::SetChangeBound(static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

void SetDataDirectory(std::string_view directory) {
  char (&kept)[sizeof detail::sessionState.dataDirectory] = detail::sessionState.dataDirectory;
  const std::size_t n = directory.size() < sizeof kept - 1 ? directory.size() : sizeof kept - 1;
  std::memcpy(kept, directory.data(), n);
  kept[n] = '\0';
}

std::string DataDirectory() {
  const char* sysop = std::getenv("DOORKIT_DATA");
  if (sysop != nullptr && sysop[0] != '\0') return sysop;
  return detail::sessionState.dataDirectory;
}

DataFileResult MakeDataDirectory(unsigned permissions) {
  const std::string directory = DataDirectory();
  if (directory.empty()) return {};
  const int made = Files().makeFolder(directory, permissions);
  if (made == 0 || made == -EEXIST) return {};
  return Failed(made, "making the data directory", directory);
}

std::string DataFilePath(std::string_view name) {
  std::string path = DataDirectory();
  if (path.empty()) return std::string(name);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace doorkit
