// A platform for tests: output captured, input scripted, time simulated.
//
// Time moves only when the kit waits: a sleep or an input wait of n
// nanoseconds moves the clock by n, so a 180-second limit takes no real
// time. Files are the real file system unless a path is given a fault.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct FileFault {
  int openError = 0;           // errno for open, 0: opens normally
  long readErrorAfter = -1;    // fail reads once this many bytes were read
  int readError = 5;           // errno of that failure (EIO)
  int closeError = 0;          // errno for close
};

struct FakeWorld {
  // Everything written, and each write separately.
  std::string output;
  std::vector<std::string> writes;
  // Input arrives in these pieces, one piece per read of the link.
  std::deque<std::string> input;
  // After the pieces are gone, input has ended (the link closed).
  bool inputEnds = false;

  std::int64_t monotonicNs = 0;
  // Time of day when the clock reads monotonicNs 0, in seconds after
  // midnight; the day wraps at 86400.
  std::int64_t startSecondOfDay = 10 * 3600;

  int columns = 80;
  int rows = 24;
  bool sizeKnown = true;  // false: a link that tells no window size

  std::map<std::string, FileFault> faults;
  // Files that live only here, by path; every other path is the real file
  // system's. Reads of them return at most `memoryReadSize` bytes each.
  std::map<std::string, std::string> memoryFiles;
  std::size_t memoryReadSize = 4096;

  // Called at every wait for time or input (after the clock moved).
  std::function<void()> onWait;
  // Called after every write.
  std::function<void()> onWrite;
  // Counts of waits, and of reads of the link that brought bytes.
  long idleWaits = 0;
  long sleeps = 0;
  long inputReads = 0;
  // When set, output is also written to this descriptor (for tests that run
  // in a child process).
  int mirrorFd = -1;

  void SetTimeOfDay(int hour, int minute, int second);
  std::int32_t SecondOfDay() const;
  void Type(std::string_view keys) { input.emplace_back(keys); }
  // Keys that arrive once the clock has reached `seconds` (from 0).
  void TypeAt(double seconds, std::string_view keys);
  std::multimap<std::int64_t, std::string> timedInput;
  // Output since the last call.
  std::string TakeOutput();
  // Forgets every write so far.
  void ClearOutput();

 private:
  std::size_t taken = 0;
};

// Installs the fake platform with a fresh world, and resets the kit's
// session record, hooks and globals as a fresh process has them.
FakeWorld& UseFakePlatform();
FakeWorld& Fake();

// Runs `body` in a child process with the fake platform in place, and
// returns its exit status and everything it wrote.
struct ChildResult {
  bool exited = false;
  int status = -1;  // exit status, or the signal number when killed
  std::string output;
};
ChildResult RunInChild(const std::function<void()>& body);
