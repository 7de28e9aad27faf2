/*
 * Starts a door in a child process and makes the pseudo-terminal or loopback port it may need.
 * StartDoor forks; in the child, BecomeDoor applies the DoorProcess step by step and then execs,
 * so it never returns. Its steps depend on their order: the session comes before the terminal, the
 * descriptors before the rest are closed, and privileges are given up last. The parent gets the
 * process id and keeps its own copies of the descriptors, which the caller has to close.
 */
#include "door_spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

PtyPair OpenPty(int rows, int columns, bool raw) {
  PtyPair pty;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0) std::abort();
  if (raw) {
    termios modes{};
    tcgetattr(pty.slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(pty.slave, TCSANOW, &modes);
  }
  return pty;
}

namespace {

// DOOR_WRAPPER runs every door under a tool of its own (valgrind, say).
std::vector<std::string> Wrapper() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("DOOR_WRAPPER");
  if (wrapper == nullptr) return words;
  std::string word;
  // The loop takes in the closing zero as well, so the last word is stored too. Repeated spaces
  // give no empty words.
  for (const char* p = wrapper;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

[[noreturn]] void BecomeDoor(const DoorProcess& door) {
  if (door.cpu >= 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(door.cpu, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
  }
  if (door.controllingTerminal >= 0) {
    // Only the leader of a session without a terminal can take one, so setsid comes before the
    // ioctl.
    setsid();
    ioctl(door.controllingTerminal, TIOCSCTTY, 0);
  }
  const int null = open("/dev/null", O_RDWR);
  dup2(door.input >= 0 ? door.input : null, 0);
  dup2(door.output >= 0 ? door.output : null, 1);
  dup2(door.errors >= 0 ? door.errors : null, 2);
  if (door.passed >= 0) {
    if (door.passed != door.passedAs) dup2(door.passed, door.passedAs);
    fcntl(door.passedAs, F_SETFD, 0);  // inherited across exec either way
  }
  // The child has copies of everything the harness had open. If the other end of its own pipe
  // stayed open here, the door would never see that pipe close.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != door.passedAs) close(fd);
  if (!door.workDir.empty() && chdir(door.workDir.c_str()) != 0) _exit(126);
  // putenv keeps the pointer and copies nothing; the strings live in door until the exec.
  for (const std::string& setting : door.environment) putenv(const_cast<char*>(setting.c_str()));
  if (door.asNobody && geteuid() == 0) {
    // The groups go first: once the user is changed, there is no right left to change them.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  }
  std::vector<std::string> command;
  if (door.wrapped) command = Wrapper();
  command.insert(command.end(), door.command.begin(), door.command.end());
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // execvp returns only on failure. _exit then leaves without running the exit handlers and
  // flushing the buffers copied from the parent.
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

pid_t StartDoor(const DoorProcess& door) {
  // Blocked before the fork, so that a signal sent the moment it returns
  // already finds them blocked in the child.
  sigset_t hangUps, was;
  sigemptyset(&hangUps);
  sigaddset(&hangUps, SIGHUP);
  sigaddset(&hangUps, SIGTERM);
  if (door.signalsBlocked) sigprocmask(SIG_BLOCK, &hangUps, &was);
  pid_t pid = fork();
  if (pid == 0) BecomeDoor(door);
  // The parent gets its old mask back; the child keeps the blocked one, which lasts through exec.
  if (door.signalsBlocked) sigprocmask(SIG_SETMASK, &was, nullptr);
  return pid;
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is 0, so the kernel picks a free one, and getsockname reads it back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}
