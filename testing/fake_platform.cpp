// The fake platform of doorkit::testing, and the reset of the kit.
#include "doorkit/testing.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit/datafile.h"
#include "doorkit/console.h"
#include "doorkit/input.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "console/hangup.h"
#include "io/input_internal.h"
#include "platform/ending.h"
#include "platform/state.h"
#include "blocks/state.h"
#include "room/state.h"
#include "session/state.h"
#include "session/internal.h"

namespace doorkit::test {

namespace {

FakeWorld* world = new FakeWorld;  // outlives every test and the exit

struct OpenFile {
  std::string path;
  long readSoFar = 0;
  const std::string* memory = nullptr;
  // Where the next read of a file in memory starts (reads at an offset
  // leave it).
  std::int64_t position = 0;
};
std::map<int, OpenFile> openFiles;
constexpr int firstMemoryHandle = 1000;
int nextMemoryHandle = firstMemoryHandle;

// A hang-up comes as it does from a board: SIGHUP, to the kit's handler.
void HangUpNow() { raise(SIGHUP); }

void MoveTime(std::int64_t ns) {
  const std::int64_t until = world->monotonicNs + ns;
  // The grace timer, on the fake clock: its signal at its moment, as the
  // system's timer sends it (the kit may set it again from there).
  while (world->graceAtNs >= 0 && world->graceAtNs <= until) {
    world->monotonicNs = world->graceAtNs > world->monotonicNs ? world->graceAtNs : world->monotonicNs;
    world->graceAtNs = -1;
    detail::GraceTimeOver();
  }
  world->monotonicNs = until;
  if (world->hangUpAtNs >= 0 && world->monotonicNs >= world->hangUpAtNs) {
    world->hangUpAtNs = -1;
    HangUpNow();
  }
  while (!world->timedInput.empty() &&
         world->timedInput.begin()->first <= world->monotonicNs) {
    world->input.push_back(world->timedInput.begin()->second);
    world->timedInput.erase(world->timedInput.begin());
  }
  while (!world->timedActions.empty() && world->timedActions.begin()->first <= world->monotonicNs) {
    // Out of the list before it runs: it may add another.
    const std::function<void()> action = world->timedActions.begin()->second;
    world->timedActions.erase(world->timedActions.begin());
    action();
  }
}

// What runs between two waits, after the clock moved.
void BetweenWaits() {
  // A copy: an action may add another.
  if (!world->everyWait.empty())
    for (const auto& action : std::vector<std::function<void()>>(world->everyWait)) action();
  if (world->onWait) world->onWait();
}

// In a child of RunInChild, what it writes goes back to the parent as it is
// written, each piece tagged with where it went: 'o' the caller's output,
// 'e' standard error, 'l' the log's lines.
void Mirror(char tag, const char* bytes, std::size_t count) {
  if (world->mirrorFd < 0 || (count == 0 && tag != 'w')) return;
  char head[5] = {tag};
  const std::uint32_t length = static_cast<std::uint32_t>(count);
  std::memcpy(head + 1, &length, sizeof length);
  for (const auto& [data, size] : {std::pair<const char*, std::size_t>{head, sizeof head}, {bytes, count}}) {
    const char* at = data;
    std::size_t left = size;
    while (left > 0) {
      const ssize_t n = write(world->mirrorFd, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      at += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

// Where a kit ending reached in a test goes (RunInChild's child exits).
bool inChild = false;

[[noreturn]] void EndingInATest(int status, const char* why, bool atOnce) {
  if (inChild) {
    if (atOnce) std::_Exit(status);
    std::exit(status);
  }
  if (std::uncaught_exceptions() > 0) {
    std::fprintf(stderr, "doorkit::testing: the kit ended the session again (%s) while a test's ending was on its way\n",
                 why);
    std::abort();
  }
  throw SessionEnded(status, why);
}

void Write(const char* bytes, std::size_t count) {
  world->output.append(bytes, count);
  world->writes.emplace_back(bytes, count);
  Mirror('o', bytes, count);
  if (world->hangUpAtBytes > 0 && world->output.size() >= world->hangUpAtBytes) {
    world->hangUpAtBytes = 0;
    HangUpNow();
  }
  if (world->onWrite) world->onWrite();
}

long TakeInput(char* buffer, std::size_t capacity) {
  ++world->inputReads;
  std::string& piece = world->input.front();
  std::size_t n = piece.size() < capacity ? piece.size() : capacity;
  std::memcpy(buffer, piece.data(), n);
  piece.erase(0, n);
  if (piece.empty()) world->input.pop_front();
  return static_cast<long>(n);
}

// A node's turn from the test: keys, time to wait, or the end of input.
// False where a signal came meanwhile (the kit takes it at its wait).
bool NextTurn() {
  Mirror('w', "", 0);
  char head[5];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = read(world->nodeControl, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      world->inputEnds = true;  // the test is gone
      return true;
    }
    got += static_cast<std::size_t>(n);
  }
  std::uint32_t length = 0;
  std::memcpy(&length, head + 1, sizeof length);
  std::string bytes(length, '\0');
  for (std::size_t at = 0; at < length;) {
    const ssize_t n = read(world->nodeControl, bytes.data() + at, length - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  switch (head[0]) {
    case 'k': world->input.push_back(bytes); break;
    case 't': std::memcpy(&world->nodeTimeNs, bytes.data(), sizeof world->nodeTimeNs); break;
    default: world->inputEnds = true; break;
  }
  return true;
}

long ReadInput(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  while (!world->input.empty() && world->input.front().empty()) world->input.pop_front();
  if (!world->input.empty()) return TakeInput(buffer, capacity);
  if (world->nodeControl >= 0 && !world->inputEnds && timeoutNs != 0) {
    // A node: the wait lasts while the test gives it time; with none left,
    // the test takes its turn.
    if (world->nodeTimeNs <= 0) {
      if (!NextTurn()) return 0;
      if (!world->input.empty()) return TakeInput(buffer, capacity);
      if (world->inputEnds) return -1;
    }
    std::int64_t step = timeoutNs < 0 ? 1'000'000'000 : timeoutNs;
    if (step > world->nodeTimeNs) step = world->nodeTimeNs;
    if (!world->timedActions.empty()) {
      const std::int64_t untilAction = world->timedActions.begin()->first - world->monotonicNs;
      if (untilAction < step) step = untilAction > 0 ? untilAction : 0;
    }
    world->nodeTimeNs -= step;
    MoveTime(step);
    ++world->idleWaits;
    BetweenWaits();
    return world->input.empty() ? 0 : TakeInput(buffer, capacity);
  }
  if (world->inputEnds && world->timedInput.empty()) return -1;
  if (timeoutNs == 0) return 0;
  // Nothing has come: the wait runs its length (a wait without limit moves
  // on to the next key typed later, or by one second).
  // A wait with a limit ends early when a key comes before it.
  // A wait ends early too at the moment of an action of the test's.
  std::int64_t step = timeoutNs;
  if (!world->timedInput.empty()) {
    const std::int64_t untilKey = world->timedInput.begin()->first - world->monotonicNs;
    if (step < 0 || untilKey < step) step = untilKey > 0 ? untilKey : 0;
  } else if (step < 0) {
    step = 1'000'000'000;
  }
  if (!world->timedActions.empty()) {
    const std::int64_t untilAction = world->timedActions.begin()->first - world->monotonicNs;
    if (untilAction < step) step = untilAction > 0 ? untilAction : 0;
  }
  MoveTime(step);
  ++world->idleWaits;
  BetweenWaits();
  if (!world->input.empty()) return TakeInput(buffer, capacity);
  return 0;
}

void Sleep(std::int64_t ns) {
  MoveTime(ns);
  ++world->sleeps;
  BetweenWaits();
}

void Nothing() {}
void GraceTimer(std::int64_t ns) { world->graceAtNs = ns > 0 ? world->monotonicNs + ns : -1; }

// A file call takes the time the test gives it (a slow disk).
void FileCallTakesItsTime() {
  if (world->fileCallNs > 0) MoveTime(world->fileCallNs);
}

// A hang-up placed in a data change, at the moment the test named: the
// change's lock is taken, then the kit reads the file (the door's function
// runs next), writes the new contents beside it, and renames them over it.
std::string changing;  // the file whose change has begun, while one has
void SignalInChange(ChangeMoment moment) {
  if (!world->inChange || *world->inChange != moment || changing.empty()) return;
  world->inChange.reset();
  changing.clear();
  raise(world->inChangeSignal);
}
void NoteLock(std::string_view path, bool exclusive) {
  // The first change from now on (not one inside it).
  if (exclusive && path.ends_with(".lock") && world->inChange && changing.empty())
    changing = path.substr(0, path.size() - 5);
}
bool IsChanging(std::string_view path) { return !changing.empty() && path == changing; }

std::int64_t Monotonic() { return world->monotonicNs; }

LocalDate DateNow() { return world->Date(); }

std::int64_t UtcNow() { return world->UtcSeconds(); }

TimeOfDay TimeNow() {
  std::int32_t s = world->SecondOfDay();
  return {s / 3600, s / 60 % 60, s % 60, static_cast<int>(world->monotonicNs % 1'000'000'000)};
}

bool Size(int& columns, int& rows) {
  if (!world->sizeKnown) return false;
  columns = world->columns;
  rows = world->rows;
  return true;
}

// The fault for `path`: its own, or that of a key ending in "*" that the
// path begins with (the longest such).
const FileFault* FaultFor(std::string_view path) {
  if (world->faults.empty()) return nullptr;
  auto found = world->faults.find(std::string(path));
  if (found != world->faults.end()) return &found->second;
  const FileFault* best = nullptr;
  std::size_t longest = 0;
  for (const auto& [key, fault] : world->faults)
    if (key.ends_with('*') && path.starts_with(std::string_view(key).substr(0, key.size() - 1)) && key.size() > longest) {
      best = &fault;
      longest = key.size();
    }
  return best;
}

// The fault's errno for one kind of call, 0 where there is none.
int Fault(std::string_view path, int FileFault::*kind) {
  const FileFault* fault = FaultFor(path);
  return fault != nullptr ? fault->*kind : 0;
}

const FilePlatform& Real() { return SystemFiles(); }

// A file of memoryFiles, or the real one `openReal` opens; an open fault
// first.
int OpenEither(std::string_view path, int (*openReal)(std::string_view)) {
  if (int error = Fault(path, &FileFault::openError)) return -error;
  auto memory = world->memoryFiles.find(std::string(path));
  if (memory != world->memoryFiles.end()) {
    int handle = nextMemoryHandle++;
    openFiles[handle] = {std::string(path), 0, &memory->second, 0};
    return handle;
  }
  int handle = openReal(path);
  if (handle >= 0) openFiles[handle] = {std::string(path), 0};
  return handle;
}

int Open(std::string_view path) {
  FileCallTakesItsTime();
  const int handle = OpenEither(path, Real().openFile);
  if (handle == -ENOENT && IsChanging(path)) SignalInChange(ChangeMoment::inDoorsChange);
  return handle;
}

// How much of `capacity` a read fault leaves, or its negated errno.
long Allowed(const OpenFile& file, std::size_t capacity) {
  const FileFault* fault = FaultFor(file.path);
  long allowed = static_cast<long>(capacity);
  if (fault != nullptr && fault->readErrorAfter >= 0) {
    const long left = fault->readErrorAfter - file.readSoFar;
    if (left <= 0) return -fault->readError;
    if (allowed > left) allowed = left;
  }
  return allowed;
}

long ReadMemory(const OpenFile& file, char* buffer, std::size_t capacity, std::int64_t offset) {
  const std::size_t size = file.memory->size();
  const std::size_t from = offset < 0 || static_cast<std::uint64_t>(offset) > size ? size : static_cast<std::size_t>(offset);
  const std::size_t count = std::min({capacity, size - from, world->memoryReadSize});
  std::memcpy(buffer, file.memory->data() + from, count);
  return static_cast<long>(count);
}

long Read(int handle, char* buffer, std::size_t capacity) {
  FileCallTakesItsTime();
  OpenFile& file = openFiles[handle];
  const long allowed = Allowed(file, capacity);
  if (allowed < 0) return allowed;
  const std::size_t room = static_cast<std::size_t>(allowed);
  const long n = file.memory != nullptr ? ReadMemory(file, buffer, room, file.position)
                                        : Real().readFile(handle, buffer, room);
  if (n > 0) {
    file.readSoFar += n;
    file.position += n;
  }
  if (n == 0 && IsChanging(file.path)) SignalInChange(ChangeMoment::inDoorsChange);
  return n;
}

long ReadAt(int handle, char* buffer, std::size_t capacity, std::int64_t offset) {
  OpenFile& file = openFiles[handle];
  const long allowed = Allowed(file, capacity);
  if (allowed < 0) return allowed;
  const std::size_t room = static_cast<std::size_t>(allowed);
  const long n = file.memory != nullptr ? ReadMemory(file, buffer, room, offset)
                                        : Real().readFileAt(handle, buffer, room, offset);
  if (n > 0) file.readSoFar += n;
  return n;
}

int Info(int handle, FileInfo& info) {
  const OpenFile& file = openFiles[handle];
  if (int error = Fault(file.path, &FileFault::infoError)) return -error;
  if (file.memory == nullptr) return Real().fileInfo(handle, info);
  info.regular = true;
  info.size = static_cast<std::int64_t>(file.memory->size());
  info.permissions = 0644;
  return 0;
}

int Close(int handle) {
  std::string path = openFiles[handle].path;
  bool inMemory = openFiles[handle].memory != nullptr;
  openFiles.erase(handle);
  int result = inMemory ? 0 : Real().closeFile(handle);
  if (int error = Fault(path, &FileFault::closeError)) return -error;
  return result;
}

bool Exists(std::string_view path) {
  return world->memoryFiles.count(std::string(path)) != 0 || Real().entryExists(path);
}

int OpenLock(std::string_view path, bool forChange) {
  if (int error = Fault(path, &FileFault::lockError)) return -error;
  int handle = Real().openLock(path, forChange);
  if (handle >= 0) openFiles[handle] = {std::string(path), 0};
  return handle;
}

int Lock(int handle, bool exclusive) {
  FileCallTakesItsTime();
  if (int error = Fault(openFiles[handle].path, &FileFault::lockError)) return -error;
  const int taken = Real().lock(handle, exclusive);
  if (taken == 0) NoteLock(openFiles[handle].path, exclusive);
  return taken;
}

int WriteBeside(std::string_view path, const char* bytes, std::size_t count, int permissions) {
  FileCallTakesItsTime();
  if (path.ends_with(".new") && IsChanging(path.substr(0, path.size() - 4)))
    SignalInChange(ChangeMoment::whileWriting);
  if (int error = Fault(path, &FileFault::writeError)) return -error;
  return Real().writeBeside(path, bytes, count, permissions);
}

int Replace(std::string_view from, std::string_view to) {
  FileCallTakesItsTime();
  if (IsChanging(to)) SignalInChange(ChangeMoment::beforeReplacing);
  if (int error = Fault(to, &FileFault::replaceError)) return -error;
  return Real().replaceFile(from, to);
}

int Remove(std::string_view path) { return Real().removeFile(path); }

int OpenAppend(std::string_view path) { return OpenEither(path, Real().openAppend); }

// ---- Folders, FIFOs, records in place ----

// A handle the real table opened at `path`, known to the fake world (its
// faults, its close).
int Known(int handle, std::string_view path) {
  if (handle >= 0) openFiles[handle] = {std::string(path), 0};
  return handle;
}

int MakeFolder(std::string_view path, unsigned permissions) {
  FileCallTakesItsTime();
  if (int error = Fault(path, &FileFault::folderError)) return -error;
  return Real().makeFolder(path, permissions);
}

int ListFolder(std::string_view path, void (*each)(void*, std::string_view), void* context) {
  FileCallTakesItsTime();
  if (int error = Fault(path, &FileFault::folderError)) return -error;
  return Real().listFolder(path, each, context);
}

int PathInfo(std::string_view path, FileInfo& info) {
  FileCallTakesItsTime();
  if (int error = Fault(path, &FileFault::infoError)) return -error;
  return Real().pathInfo(path, info);
}

int MayUse(std::string_view path, bool writing) {
  if (int error = Fault(path, &FileFault::openError)) return -error;
  return Real().mayUse(path, writing);
}

int RenameFile(std::string_view from, std::string_view to) {
  FileCallTakesItsTime();
  if (int error = Fault(to, &FileFault::replaceError)) return -error;
  return Real().renameFile(from, to);
}

int LinkFile(std::string_view from, std::string_view to) {
  FileCallTakesItsTime();
  if (int error = Fault(to, &FileFault::replaceError)) return -error;
  return Real().linkFile(from, to);
}

int OpenInPlace(std::string_view path, int how, unsigned permissions) {
  FileCallTakesItsTime();
  if (int error = Fault(path, &FileFault::openError)) return -error;
  return Known(Real().openInPlace(path, how, permissions), path);
}

long WriteFileAt(int handle, const char* bytes, std::size_t count, std::int64_t offset) {
  FileCallTakesItsTime();
  if (int error = Fault(openFiles[handle].path, &FileFault::writeError)) return -error;
  return Real().writeFileAt(handle, bytes, count, offset);
}

int FlushFile(int handle) {
  FileCallTakesItsTime();
  if (int error = Fault(openFiles[handle].path, &FileFault::writeError)) return -error;
  return Real().flushFile(handle);
}

int TryLock(int handle, bool exclusive) {
  const FileFault* fault = FaultFor(openFiles[handle].path);
  if (fault != nullptr && fault->lockError != 0) return -fault->lockError;
  if (fault != nullptr && fault->lockBusy) return -EWOULDBLOCK;
  return Real().tryLock(handle, exclusive);
}

int MakeFifo(std::string_view path, unsigned permissions) {
  if (int error = Fault(path, &FileFault::fifoError)) return -error;
  return Real().makeFifo(path, permissions);
}

int OpenFifo(std::string_view path, bool writing) {
  if (int error = Fault(path, &FileFault::openError)) return -error;
  return Known(Real().openFifo(path, writing), path);
}

int SetModified(std::string_view path, std::int64_t seconds) {
  if (int error = Fault(path, &FileFault::writeError)) return -error;
  return Real().setModified(path, seconds);
}

long Append(int handle, const char* bytes, std::size_t count) {
  // Only the log appends: whatever it appends is its lines, wherever.
  world->logOutput.append(bytes, count);
  Mirror('l', bytes, count);
  if (handle == 2) {
    world->errorOutput.append(bytes, count);
    Mirror('e', bytes, count);
    return static_cast<long>(count);
  }
  const auto open = openFiles.find(handle);
  if (open == openFiles.end()) return -EBADF;
  if (int error = Fault(open->second.path, &FileFault::writeError)) return -error;
  if (open->second.memory != nullptr) {
    world->memoryFiles[open->second.path].append(bytes, count);
    return static_cast<long>(count);
  }
  return Real().appendFile(handle, bytes, count);
}

// The fake terminal has no modes to set or to give back.
const LinkPlatform fakeLink = {
    .startUp = Nothing,
    .restore = Nothing,
    .writeOutput = Write,
    .readInput = ReadInput,
    .screenSize = Size,
    .noteHangUp = Nothing,  // no real waits to end: time moves only with them
};

const ClockPlatform fakeClock = {
    .startUp = Nothing,
    .sleep = Sleep,
    .monotonicNs = Monotonic,
    .timeOfDay = TimeNow,
    .startGraceTimer = GraceTimer,
    .localDate = DateNow,
    .utcSeconds = UtcNow,
};

const FilePlatform fakeFiles = {
    .openFile = Open,
    .readFile = Read,
    .readFileAt = ReadAt,
    .fileInfo = Info,
    .closeFile = Close,
    .entryExists = Exists,
    .openLock = OpenLock,
    .lock = Lock,
    .writeBeside = WriteBeside,
    .replaceFile = Replace,
    .removeFile = Remove,
    .openAppend = OpenAppend,
    .appendFile = Append,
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

}  // namespace

namespace {

// Days since 1 January 1970 and the civil date, both ways (the proleptic
// Gregorian calendar).
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

LocalDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  LocalDate date;
  date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  date.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  return date;
}

}  // namespace

// Days passed since the clock's start day, as the clock reads now.
static std::int64_t DaysPassed(const FakeWorld& world) {
  const std::int64_t seconds = world.startSecondOfDay + world.monotonicNs / 1'000'000'000;
  return seconds / 86400;
}

void FakeWorld::SetTimeOfDay(int hour, int minute, int second) {
  const std::int64_t today = startDay + DaysPassed(*this);
  std::int64_t wanted = hour * 3600 + minute * 60 + second;
  std::int64_t passed = monotonicNs / 1'000'000'000;
  startSecondOfDay = ((wanted - passed) % 86400 + 86400) % 86400;
  startDay = today - DaysPassed(*this);
}

void FakeWorld::SetDate(int year, int month, int day) {
  startDay = DaysFromCivil(year, month, day) - DaysPassed(*this);
}

LocalDate FakeWorld::Date() const { return CivilFromDays(startDay + DaysPassed(*this)); }

std::int64_t FakeWorld::UtcSeconds() const { return (startDay + DaysPassed(*this)) * 86400 + SecondOfDay(); }

std::int32_t FakeWorld::SecondOfDay() const {
  return static_cast<std::int32_t>((startSecondOfDay + monotonicNs / 1'000'000'000) % 86400);
}

void FakeWorld::TypeAt(double seconds, std::string_view keys) {
  timedInput.emplace(static_cast<std::int64_t>(seconds * 1e9), std::string(keys));
}

void FakeWorld::ClearOutput() {
  output.clear();
  writes.clear();
  taken = 0;
}

std::string FakeWorld::TakeOutput() {
  std::string fresh = output.substr(taken);
  taken = output.size();
  return fresh;
}

void FakeWorld::At(double seconds, std::function<void()> action) {
  timedActions.emplace(static_cast<std::int64_t>(seconds * 1e9), std::move(action));
}

void FakeWorld::AtEveryWait(std::function<void()> action) { everyWait.push_back(std::move(action)); }

std::string FakeWorld::ShownOutput() const { return ShownText(output); }

std::string ShownText(std::string_view bytes) {
  std::string shown;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      // An escape sequence shows nothing: CSI to its final byte, a string
      // to BEL or ESC \, any other to the byte after ESC and intermediates.
      std::size_t j = i + 1;
      if (j < bytes.size() && bytes[j] == '[') {
        ++j;
        while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || static_cast<unsigned char>(bytes[j]) > 0x7E)) ++j;
      } else if (j < bytes.size() && (bytes[j] == ']' || bytes[j] == 'P' || bytes[j] == '_' || bytes[j] == '^' || bytes[j] == 'X')) {
        while (j < bytes.size() && bytes[j] != '\a' && !(bytes[j] == 0x1B && j + 1 < bytes.size() && bytes[j + 1] == '\\')) ++j;
        if (j < bytes.size() && bytes[j] == 0x1B) ++j;
      } else {
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) <= 0x2F) ++j;
      }
      i = j;
      continue;
    }
    if (c == '\b') {
      if (!shown.empty() && shown.back() != '\n') shown.pop_back();
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void FakeWorld::HangUpAt(double seconds) { hangUpAtNs = static_cast<std::int64_t>(seconds * 1e9); }

void FakeWorld::HangUpAfterOutput(std::size_t bytes) { hangUpAtBytes = bytes; }

void FakeWorld::HangUpInChange(ChangeMoment moment, int signalNumber) {
  inChange = moment;
  inChangeSignal = signalNumber;
}

void FakeWorld::Spend(double seconds) { MoveTime(static_cast<std::int64_t>(seconds * 1e9)); }

void FakeWorld::SpendOnEachFileCall(double seconds) { fileCallNs = static_cast<std::int64_t>(seconds * 1e9); }

CallerScreen FakeWorld::Screen() const {
  return DrawScreen(output, {.columns = columns, .rows = rows, .utf8 = ConsoleUtf8(), .terminal = terminal});
}

void ResetKit() {
  // Each layer's record, from the bottom up; then the hooks' defaults.
  detail::PlatformReset();
  ConsoleReset();
  detail::SessionReset();
  detail::InputReset();
  detail::BlocksReset();
  detail::RoomReset();
  InitDoorKit();
  detail::ForgetEnding();
}

FakeWorld& UseFakePlatform() {
  // The kit started by itself on the test program's terminal: give that back
  // before the first test takes the console over.
  static const bool realTerminalGivenBack = [] {
    detail::ConsoleShutdown();
    return true;
  }();
  (void)realTerminalGivenBack;
  detail::SessionStateReset();  // the log's file closed while it is still open here
  int mirror = world->mirrorFd;  // a child keeps its way back to the parent
  const int control = world->nodeControl;
  *world = FakeWorld{};
  world->mirrorFd = mirror;
  world->nodeControl = control;
  openFiles.clear();
  changing.clear();
  nextMemoryHandle = firstMemoryHandle;
  UseLinkPlatform(fakeLink);
  UseClockPlatform(fakeClock);
  UseFilePlatform(fakeFiles);
  ResetKit();
  detail::SetProcessEndHandler(EndingInATest);
  return *world;
}

FakeWorld& Fake() { return *world; }

SessionEnded::SessionEnded(int status, const char* why)
    : std::runtime_error(std::string("the kit ended the session: ") + why + " (exit status " +
                         std::to_string(status) +
                         "). A test that reaches one of the kit's endings fails; test one on purpose with "
                         "RunInChild, or with EXPECT_THROW(..., doorkit::test::SessionEnded)"),
      status(status),
      ending(why) {}

namespace {

// Every node's descriptors, which a node forked later closes.
std::vector<int> nodeDescriptors;

void ForgetDescriptor(int fd) {
  nodeDescriptors.erase(std::remove(nodeDescriptors.begin(), nodeDescriptors.end(), fd), nodeDescriptors.end());
  close(fd);
}

// The tagged pieces of `tagged` taken into `result`, whole ones only; true
// when a 'w' (the node waits) was among them.
bool TakeTagged(std::string& tagged, ChildResult& result) {
  bool waits = false;
  std::size_t at = 0;
  while (at + 5 <= tagged.size()) {
    std::uint32_t length = 0;
    std::memcpy(&length, tagged.data() + at + 1, sizeof length);
    if (at + 5 + length > tagged.size()) break;
    const std::string piece = tagged.substr(at + 5, length);
    switch (tagged[at]) {
      case 'o': result.output += piece; break;
      case 'e': result.errorOutput += piece; break;
      case 'w': waits = true; break;
      default: result.log += piece; break;
    }
    at += 5 + length;
  }
  tagged.erase(0, at);
  return waits;
}

void Reaped(pid_t pid, ChildResult& result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.shown = ShownText(result.output);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = WTERMSIG(status);
  }
}

}  // namespace

Node::Node(std::function<void()> body) {
  std::fflush(nullptr);
  int toNode[2], fromNode[2];
  if (pipe(toNode) != 0 || pipe(fromNode) != 0) throw std::runtime_error("doorkit::testing: no pipes for a node");
  pid = fork();
  if (pid < 0) throw std::runtime_error("doorkit::testing: no process for a node");
  if (pid == 0) {
    for (int fd : nodeDescriptors) close(fd);
    close(toNode[1]);
    close(fromNode[0]);
    world->mirrorFd = fromNode[1];
    world->nodeControl = toNode[0];
    inChild = true;
    UseFakePlatform();
    body();
    std::exit(0);
  }
  close(toNode[0]);
  close(fromNode[1]);
  control = toNode[1];
  mirror = fromNode[0];
  nodeDescriptors.push_back(control);
  nodeDescriptors.push_back(mirror);
  UntilItWaits();
}

Node::~Node() {
  if (!ended) {
    kill(pid, SIGKILL);
    Reaped(pid, result);
  }
  if (control >= 0) ForgetDescriptor(control);
  if (mirror >= 0) ForgetDescriptor(mirror);
}

void Node::Send(char tag, std::string_view bytes) {
  if (ended) return;
  std::string message(1, tag);
  const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(bytes);
  std::size_t at = 0;
  while (at < message.size()) {
    const ssize_t n = write(control, message.data() + at, message.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the node has ended: its end is read below
    at += static_cast<std::size_t>(n);
  }
}

void Node::UntilItWaits() {
  char buffer[4096];
  // A node that neither waits nor ends within this long is taken for hung.
  constexpr int patienceMs = 60'000;
  while (!ended) {
    pollfd readable{mirror, POLLIN, 0};
    const int ready = poll(&readable, 1, patienceMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      kill(pid, SIGKILL);
      Reaped(pid, result);
      ended = true;
      throw std::runtime_error("doorkit::testing: a node neither waited for its caller nor ended within 60 s");
    }
    const ssize_t n = read(mirror, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      tagged.append(buffer, static_cast<std::size_t>(n));
      if (TakeTagged(tagged, result)) return;
      continue;
    }
    Reaped(pid, result);
    ended = true;
  }
}

void Node::Type(std::string_view keys) {
  Send('k', keys);
  UntilItWaits();
}

void Node::Wait(double seconds) {
  const std::int64_t ns = static_cast<std::int64_t>(seconds * 1e9);
  Send('t', std::string_view(reinterpret_cast<const char*>(&ns), sizeof ns));
  UntilItWaits();
}

void Node::Signal(int signalNumber) {
  if (ended) return;
  kill(pid, signalNumber);
  UntilItWaits();
}

ChildResult Node::End() {
  Send('e', "");
  while (!ended) UntilItWaits();
  result.shown = ShownText(result.output);
  return result;
}

ChildResult RunInChild(const std::function<void()>& body) {
  // What the C streams hold goes out now, or the child would write it too.
  std::fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    world->mirrorFd = fds[1];
    inChild = true;
    body();
    std::exit(0);
  }
  close(fds[1]);
  ChildResult result;
  std::string tagged;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      tagged.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  TakeTagged(tagged, result);
  Reaped(pid, result);
  return result;
}

}  // namespace doorkit::test
