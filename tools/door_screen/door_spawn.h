// Starting a door as a board starts it: its standard descriptors given (a
// pseudo-terminal of its own, or pipes), in a session of its own with the
// terminal as its controlling one, in its working directory. Shared by
// door_screen, the end-to-end tests and the benchmarks.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A new pseudo-terminal of that size, left in the kernel's cooked default
// (as a board leaves it), or set raw.
struct PtyPair {
  int master = -1;
  int slave = -1;
};
PtyPair OpenPty(int rows, int columns, bool raw = false);

struct DoorProcess {
  std::vector<std::string> command;      // program and arguments
  std::string workDir;                   // empty: the caller's own
  std::vector<std::string> environment;  // NAME=value, added to the caller's
  // The door's standard input, output and error; -1: /dev/null.
  int input = -1;
  int output = -1;
  int errors = -1;
  // Made the door's controlling terminal, in a session of its own.
  int controllingTerminal = -1;
  // A descriptor the door inherits as `passedAs` (the caller's socket, as
  // a board passes it down); -1: none.
  int passed = -1;
  int passedAs = -1;
  // SIGHUP and SIGTERM blocked when the door starts, as the mask a process
  // inherits may have them: one sent before the door's own code takes them
  // waits for it.
  bool signalsBlocked = false;
  bool asNobody = false;  // as root: run the door as user nobody
  bool wrapped = true;    // DOOR_WRAPPER, when set, runs it under a tool
  int cpu = -1;           // pins the door to this processor
};

// Forks and runs the door; the child's process id.
pid_t StartDoor(const DoorProcess& door);

// A loopback TCP port that nothing listens on now (a board's, or a
// mailer's, to be).
int FreeLoopbackPort();
