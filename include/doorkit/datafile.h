// A door's own data files, shared by every node of the board at once.
//
// A board runs one door process per caller, and any of them can be ended at
// any moment: by a hang-up, a termination, or the board's SIGKILL. A data
// file written in place by two nodes at once, or by one that is killed half
// way, loses changes or is left torn. These two calls never do either:
//
// - ReadDataFile reads the whole file under a lock shared with every other
//   node's reads, so that it never sees a change half made.
// - ChangeDataFile makes a change as one step: under a lock that only one
//   node holds at a time, it reads the current bytes, lets the door's code
//   change them, and puts the new contents in place of the old as a whole
//   (written beside the file, flushed to the disk, then renamed over it).
//   Whenever the process is ended, the file holds the old contents or the
//   new, never a mixture; a temporary file left by a killed process is
//   never read, and the next change writes over it.
//
// The locks are the system's (flock on "<file>.lock", which is created
// beside the file and stays): a process that dies releases its lock with
// it, and no lock is ever broken by a guess at a timeout. A file that does
// not exist reads as empty. Failures (no permission, no space, a path that
// is a directory) come back as a result with the reason, and leave the old
// contents as they were.
//
// The directory is shared with other doors and scripts, so the helpers
// trust nothing they find beside the file: they never write through a
// symbolic link, nor create the file one names, nor put one in the data
// file's place ("<file>.new" and "<file>.lock" are never followed; a link
// there fails the change with its reason), and a FIFO or device in any of
// the three places never blocks the door. A file the door may read but not
// change (a read-only directory) reads as always; a change there fails with
// its reason. No file larger than largestDataFile is read or written: it
// fails with EFBIG, as a lack of memory fails with ENOMEM, never a crash.
#pragma once

#include "language.h"
#include "result.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// The largest data file the helpers read or write: 64 MiB. Each call holds
// the whole file in memory; a door with more data keeps it in several files.
inline constexpr std::size_t largestDataFile = 64u << 20;

// The system error number and the reason of a failure (result.h).
using DataFileResult = SystemResult;

// Both take a bare name ("players.dat") as the name of a file in the data
// directory (below), where one is set; a name with a slash in it
// ("./players.dat", "/srv/bbs/players.dat", DataFilePath's) as it stands.
// The lock beside the file goes with it.

// Reads the whole of `path` into `contents` (emptied first).
DataFileResult ReadDataFile(std::string_view path, std::string& contents);

// Changes `path` as one step. `change` is given the current contents (empty
// for a file that does not exist) and changes them in place; it returns
// false to leave the file as it is. It runs under the exclusive lock: keep
// it short, and write nothing to the caller from it.
//
// A change is one step for the session's end too. A hang-up, termination
// or the grace time's end that comes while it runs (the door's function,
// or the kit's write, flush and rename) waits for it: the change commits,
// its lock is let go, and then the session ends as a hang-up anywhere else
// ends it, the door's atexit handlers included. A change still running
// changeTimeAfterHangUp after the hang-up is abandoned whole: the file
// keeps its old contents, as it would if the process were killed, and the
// door ends at once. An ending the door itself brings about inside its
// function (EndSession there, a run-time error) abandons the change too.
//
// A change never waits on its own lock. The same file changed again from
// inside its own change's function fails at once with EDEADLK (the outer
// change holds the lock, and its contents are not yet written: the inner
// one could only lose one of the two); change the contents you were given
// instead. ReadDataFile of it there reads the file as it stands, the
// outer change not yet in it. From an atexit handler, the file's change
// that the ending abandoned holds the lock still, and the handler's own
// change of it runs under that lock.
DataFileResult ChangeDataFile(std::string_view path, const std::function<bool(std::string&)>& change);

// The default bound on a change after a hang-up: 3 seconds, below the time
// boards give a door between their SIGHUP and their SIGKILL (Synchronet's
// is 10 s, with a SIGTERM at 5 s).
inline constexpr int changeTimeAfterHangUpMs = 3000;
// Another bound, in milliseconds (at least the 50 ms grace time).
void SetChangeTimeAfterHangUp(int milliseconds);

// ---- What goes with a change ----
//
// Both are called from inside a change's function, and belong to it.

// `staged`, a file the door has written (on the file system of `path`), is
// renamed to `path` if and only if the change commits, and removed where it
// does not: across a kill too, since the change's commit record is on the
// disk before its rename, and the next change of the file (by any node)
// finishes what a killed one left. Paths with a line end in them are
// refused (EINVAL), as is a call outside a change.
DataFileResult MoveWhenCommitted(std::string_view staged, std::string_view path);
// The data file whose change's function is running now (the innermost,
// as the change named it), or "" outside every change.
std::string DataFileBeingChanged();

// `then` runs once the change has committed and let its lock go, in this
// process (not where the session ends there, nor after a kill: it is for
// work that may be done later, such as handing files to a mailer).
DataFileResult AfterCommit(std::function<void()> then);

// ---- Where a door's data lives ----
//
// A door's data must be writable by the board's user, where the door's
// program and art need only be readable. The sysop names the directory in
// DOORKIT_DATA, for any door built on the kit; a door names its own
// default with SetDataDirectory (the example door: "data", beside its art);
// with neither, data lives in the working directory, as it always has.
// The helpers above put a bare name there by themselves; DataFilePath
// gives the path of a data file in that directory for any other use.

// The door's data directory (empty: the working directory). DOORKIT_DATA,
// where the sysop sets it, wins.
void SetDataDirectory(std::string_view directory);
// The directory in force: the sysop's, the door's, or empty.
std::string DataDirectory();
// `name` in the data directory: "data/guestbook.txt", or "guestbook.txt"
// where the directory is the working one.
std::string DataFilePath(std::string_view name);
// Makes the data directory in force where it is missing (`permissions`,
// less the umask; not its parents): at the door's start, after
// SetDataDirectory. Nothing to make where data lives in the working
// directory. A failure comes back with its reason ("making the data
// directory data: Permission denied").
DataFileResult MakeDataDirectory(unsigned permissions = 0750);

}  // namespace doorkit

#pragma GCC visibility pop
