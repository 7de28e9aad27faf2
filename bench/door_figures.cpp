// The door kit's performance against the machine's own limits: each figure
// is measured beside a baseline in the same run, and printed as one table.
//
//   door_figures BUILD_DIR SOURCE_DIR
//
// Machines are noisy: read the ratios, not the absolute times.
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "door_spawn.h"
#include "drop_writer.h"

extern char** environ;

namespace {

std::string build, source, scratch;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SleepSeconds(double seconds) {
  timespec t{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
  nanosleep(&t, nullptr);
}

// Interference on a shared machine only ever adds cost: the least of
// several rounds is the steadiest estimate of a cost.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// CPU time a process has used, in nanoseconds, as the scheduler counts it.
long long CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

struct Child {
  pid_t pid = -1;
  int master = -1;  // the pty's master, or the read end of the output pipe
  int slave = -1;
};

// Starts `argv` with standard input and output on a new pty (left in the
// kernel's cooked default unless `raw`).
Child OnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw = false,
            const std::vector<std::string>& environment = {}) {
  Child child;
  PtyPair pty = OpenPty(24, 80, raw);
  child.master = pty.master;
  child.slave = pty.slave;
  DoorProcess door;
  door.command = argv;
  door.workDir = dir;
  door.environment = environment;
  door.input = door.output = door.controllingTerminal = child.slave;
  door.wrapped = false;
  child.pid = StartDoor(door);
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  return child;
}

// Reads the pty until `text` has come (or the time is up); returns all read.
std::string ReadUntil(int fd, const std::string& text, double seconds = 10) {
  std::string got;
  const double deadline = Now() + seconds;
  char buffer[65536];
  while (got.find(text) == std::string::npos && Now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 10);
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void Drain(int fd) {
  char buffer[65536];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

void End(Child& child) {
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.master);
  close(child.slave);
}

// CPU nanoseconds per second of the processes, over `seconds`.
double CpuPerSecond(const std::vector<pid_t>& pids, double seconds) {
  long long before = 0, after = 0;
  for (pid_t pid : pids) before += CpuNs(pid);
  const double start = Now();
  SleepSeconds(seconds);
  for (pid_t pid : pids) after += CpuNs(pid);
  return static_cast<double>(after - before) / (Now() - start);
}

std::string Door() { return build + "/vornel1"; }
std::string MeasuredDoor() { return build + "/bench/measured_door"; }
std::string Baseline(const std::string& name) { return build + "/bench/" + name; }

// ---- The table ----

struct Row {
  std::string figure, measured, baseline, comparison, target;
  bool met;
};
std::vector<Row> rows;

std::string Format(const char* format, double a, double b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// ---- Figures ----

// CPU a door uses while it waits at its prompt, against the bare pause.
double idleDoorNs = 0;

void IdleCpu() {
  std::vector<double> door, ppoll, nanosleep;
  for (int round = 0; round < 5; ++round) {
    Child d = OnPty({Door(), "DOOR32.SYS"}, scratch);
    ReadUntil(d.master, "Press ENTER to quit");
    door.push_back(CpuPerSecond({d.pid}, 2));
    End(d);
    Child b = OnPty({Baseline("baseline_idle")}, scratch);
    SleepSeconds(0.2);
    ppoll.push_back(CpuPerSecond({b.pid}, 2));
    End(b);
    Child n = OnPty({Baseline("baseline_idle"), "nanosleep"}, scratch);
    SleepSeconds(0.2);
    nanosleep.push_back(CpuPerSecond({n.pid}, 2));
    End(n);
  }
  idleDoorNs = Least(door);
  const double base = Least(ppoll);
  const double ratio = idleDoorNs / base;
  rows.push_back({"CPU time per second while the sample door waits at its prompt",
                  Format("%.2f ms/s", idleDoorNs / 1e6),
                  Format("%.2f ms/s (ppoll loop; nanosleep loop %.2f ms/s)", base / 1e6, Least(nanosleep) / 1e6),
                  Format("%.2fx", ratio), "at most 1.15x", ratio <= 1.15});
}

std::vector<double> EchoLatencies(Child& child, const char* key, int count, bool lineEnds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> gap(0.0, 0.003);
  std::vector<double> latencies;
  char buffer[4096];
  for (int i = 0; i < count; ++i) {
    SleepSeconds(gap(random));
    Drain(child.master);
    const double sent = Now();
    if (write(child.master, key, 1) != 1) break;
    for (;;) {
      pollfd p{child.master, POLLIN, 0};
      poll(&p, 1, 1000);
      ssize_t n = read(child.master, buffer, sizeof buffer);
      if (n > 0 && std::memchr(buffer, key[0], static_cast<std::size_t>(n)) != nullptr) break;
      if (Now() - sent > 2) break;
    }
    latencies.push_back(Now() - sent);
    if (lineEnds && i % 200 == 199) {
      if (write(child.master, "\r", 1) != 1) break;
      ReadUntil(child.master, "\n", 1);
    }
  }
  return latencies;
}

void KeyLatency() {
  Child door = OnPty({MeasuredDoor(), "echo", "DOOR32.SYS"}, scratch);
  SleepSeconds(0.3);
  Drain(door.master);
  std::vector<double> d = EchoLatencies(door, "a", 3000, true);
  End(door);
  Child cat = OnPty({"/bin/cat"}, scratch, true);
  SleepSeconds(0.2);
  std::vector<double> c = EchoLatencies(cat, "a", 3000, false);
  End(cat);
  const double medianAbove = (Median(d) - Median(c)) * 1000;
  const double p99Above = (Percentile(d, 0.99) - Percentile(c, 0.99)) * 1000;
  rows.push_back({"key to echo of GetLine on a pty (median, 99th percentile)",
                  Format("%.3f ms, %.3f ms", Median(d) * 1000, Percentile(d, 0.99) * 1000),
                  Format("%.3f ms, %.3f ms (raw cat)", Median(c) * 1000, Percentile(c, 0.99) * 1000),
                  Format("%+.3f ms, %+.3f ms", medianAbove, p99Above),
                  "at most +0.6 ms, +1.2 ms", medianAbove <= 0.6 && p99Above <= 1.2});
}

// CPU seconds a program used writing the file to a pty or a pipe whose
// other end the driver empties. The pty is in the kernel's cooked default,
// as a board leaves it: the door keeps its output processing (LF to CR LF),
// and the baseline writes through the same.
double WriteCpu(const std::vector<std::string>& argv, bool pty) {
  int master, slave;
  if (pty) {
    PtyPair pair = OpenPty(24, 80);
    master = pair.master;
    slave = pair.slave;
  } else {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    master = fds[0];
    slave = fds[1];
  }
  // The writer and the reader each on a processor of their own, the same in
  // every round, so that rounds differ as little as the machine lets them.
  const bool pin = sysconf(_SC_NPROCESSORS_ONLN) >= 3;
  if (pin) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(1, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
  }
  DoorProcess door;
  door.command = argv;
  door.workDir = scratch;
  door.input = pty ? slave : -1;
  door.output = slave;
  door.controllingTerminal = pty ? slave : -1;
  door.wrapped = false;
  door.cpu = pin ? 2 : -1;
  pid_t pid = StartDoor(door);
  if (!pty) close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  rusage usage{};
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 5);
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
  }
  close(master);
  if (pty) close(slave);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void DisplayCost() {
  const std::string file = scratch + "/mebibyte.asc";
  {
    std::ofstream out(file, std::ios::binary);
    std::string line = "\x1b[1;33m\x1b[44m-=#=- a line of text art, with colour -=#=-\x1b[0m\r\n";
    std::string all;
    while (all.size() < (1 << 20)) all += line;
    all.resize(1 << 20);
    out << all;
  }
  for (bool pty : {true, false}) {
    std::vector<double> door, base;
    for (int round = 0; round < 7; ++round) {
      door.push_back(WriteCpu({MeasuredDoor(), "display", "DOOR32.SYS", file}, pty));
      base.push_back(WriteCpu({Baseline("baseline_write"), file}, pty));
    }
    const double perByteDoor = Least(door) / (1 << 20) * 1e9;
    const double perByteBase = Least(base) / (1 << 20) * 1e9;
    const double ratio = perByteDoor / perByteBase;
    rows.push_back({std::string("cost per byte of DisplayFile, 1 MiB to a ") + (pty ? "pty" : "pipe"),
                    Format("%.0f ns/byte", perByteDoor),
                    Format("%.0f ns/byte (one-byte writes)", perByteBase), Format("%.2fx", ratio),
                    "at most 1.15x", ratio <= 1.15});
  }
}

// CPU seconds a program used taking `bytes` keys and a CR, sent to its pty
// as fast as it reads them, once it shows `ready` (or after a pause).
double FloodCpu(const std::vector<std::string>& argv, bool raw, const std::string& ready,
                std::size_t bytes) {
  Child child = OnPty(argv, scratch, raw);
  if (ready.empty())
    SleepSeconds(0.2);
  else
    ReadUntil(child.master, ready);
  std::string keys(bytes, 'x');
  keys += '\r';
  char buffer[65536];
  rusage usage{};
  int status = 0;
  std::size_t sent = 0;
  for (;;) {
    pollfd p{child.master, static_cast<short>(POLLIN | (sent < keys.size() ? POLLOUT : 0)), 0};
    poll(&p, 1, 5);
    while (read(child.master, buffer, sizeof buffer) > 0) {
    }
    if (sent < keys.size()) {
      ssize_t n = write(child.master, keys.data() + sent, std::min<std::size_t>(keys.size() - sent, 65536));
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    if (wait4(child.pid, &status, WNOHANG, &usage) == child.pid) break;
  }
  close(child.master);
  close(child.slave);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void FloodCost() {
  constexpr std::size_t bytes = 10 << 20;
  std::vector<double> door, blocks, byteByByte;
  for (int round = 0; round < 3; ++round) {
    door.push_back(FloodCpu({Door(), "DOOR32.SYS"}, false, "Press ENTER to quit", bytes));
    blocks.push_back(FloodCpu({Baseline("baseline_read")}, true, "", bytes));
    byteByByte.push_back(FloodCpu({Baseline("baseline_read"), "byte"}, true, "", bytes));
  }
  const double perByte = Least(door) / bytes * 1e9;
  const double perBlockByte = Least(blocks) / bytes * 1e9;
  const double perSingleByte = Least(byteByByte) / bytes * 1e9;
  const double ratio = perByte / perSingleByte;
  rows.push_back({"10 MiB of keys at the sample door's prompt: CPU per key",
                  Format("%.0f ns/key", perByte),
                  Format("%.1f ns/byte (4 KiB reads); %.0f ns/byte (a ppoll and a read per key)",
                         perBlockByte, perSingleByte),
                  Format("%.3fx the read per key", ratio), "at most 0.1x", ratio <= 0.1});
}

pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void StartUp() {
  if (chdir(scratch.c_str()) != 0) std::abort();
  int null = open("/dev/null", O_RDWR);
  std::vector<double> door, minimal;
  for (int run = 0; run < 300; ++run) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const double start = Now();
    pid_t pid = Spawn({Door(), "DOOR32.SYS"}, null, fds[1]);
    close(fds[1]);
    char byte;
    if (read(fds[0], &byte, 1) == 1) door.push_back(Now() - start);
    Drain(fds[0]);
    close(fds[0]);
    waitpid(pid, nullptr, 0);

    const double begun = Now();
    pid = Spawn({Baseline("baseline_minimal")}, null, null);
    waitpid(pid, nullptr, 0);
    minimal.push_back(Now() - begun);
  }
  close(null);
  const double ratio = Median(door) / Median(minimal);
  rows.push_back({"start-up: process start to the door's first byte (DOOR32.SYS)",
                  Format("%.3f ms", Median(door) * 1000),
                  Format("%.3f ms (minimal C program, start to exit)", Median(minimal) * 1000),
                  Format("%.2fx", ratio), "at most 1.3x", ratio <= 1.3});
}

// The peak resident memory (VmHWM) of a program once it shows `ready`,
// while it waits for a key.
long PeakKib(const std::vector<std::string>& argv, const std::string& ready) {
  Child child = OnPty(argv, scratch);
  if (ready.empty())
    SleepSeconds(0.3);
  else
    ReadUntil(child.master, ready);
  std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
  std::string line;
  long kib = -1;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
  End(child);
  return kib;
}

void Memory() {
  long door = PeakKib({Door(), "DOOR32.SYS"}, "Press ENTER to quit");
  long minimal = PeakKib({Baseline("baseline_minimal"), "wait"}, "");
  rows.push_back({"peak resident memory of the sample door", Format("%.0f KiB", static_cast<double>(door)),
                  Format("%.0f KiB (minimal C program, waiting)", static_cast<double>(minimal)),
                  Format("%+.0f KiB", static_cast<double>(door - minimal)), "at most +1024 KiB",
                  door - minimal <= 1024});
}

void Allocations() {
  const std::string countFile = scratch + "/allocations";
  std::remove(countFile.c_str());
  Child door = OnPty({MeasuredDoor(), "session", "DOOR32.SYS"}, source + "/examples/tavern", false,
                     {"LD_PRELOAD=" + build + "/bench/liballoc_counter.so", "ALLOC_COUNT_FILE=" + countFile});
  ReadUntil(door.master, "ontinuous?");
  if (write(door.master, "\r", 1) < 0) std::abort();
  ReadUntil(door.master, "Your name:");
  if (write(door.master, "\x7f\x7f\x7f\x7f Jane\r", 10) < 0) std::abort();
  ReadUntil(door.master, "Press ENTER");
  if (write(door.master, "x\x1b[A\r", 5) < 0) std::abort();
  int status = 0;
  for (int i = 0; i < 500 && waitpid(door.pid, &status, WNOHANG) == 0; ++i) {
    Drain(door.master);
    SleepSeconds(0.01);
  }
  close(door.master);
  close(door.slave);
  std::ifstream in(countFile);
  long count = -1;
  in >> count;
  rows.push_back({"heap allocations after start-up, a whole session", Format("%.0f", static_cast<double>(count)),
                  "none", count == 0 ? "equal" : "more", "0", count == 0});
}

void ManyDoors() {
  std::vector<Child> doors;
  std::vector<pid_t> pids;
  for (int i = 0; i < 100; ++i) {
    doors.push_back(OnPty({Door(), "DOOR32.SYS"}, scratch));
    pids.push_back(doors.back().pid);
  }
  for (Child& d : doors) ReadUntil(d.master, "Press ENTER to quit");
  const double total = CpuPerSecond(pids, 3);
  for (Child& d : doors) End(d);
  const double ratio = total / (100 * idleDoorNs);
  rows.push_back({"100 sample doors waiting at once: total CPU", Format("%.1f ms/s", total / 1e6),
                  Format("%.1f ms/s (100 x one door)", 100 * idleDoorNs / 1e6), Format("%.2fx", ratio),
                  "linear (at most 1.15x)", ratio <= 1.15});
}

std::string Machine() {
  utsname name{};
  uname(&name);
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model;
  int cpus = 0;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 && model.empty()) model = line.substr(line.find(':') + 2);
    if (line.rfind("processor", 0) == 0) ++cpus;
  }
  return std::string(name.sysname) + " " + name.release + ", " + std::to_string(cpus) + " CPUs, " + model;
}

}  // namespace

// The figures, by the name a run may be limited to.
struct Figure {
  const char* name;
  void (*measure)();
};
const Figure figures[] = {
    {"idle", IdleCpu},         {"latency", KeyLatency}, {"display", DisplayCost},
    {"flood", FloodCost},      {"startup", StartUp},    {"memory", Memory},
    {"allocations", Allocations}, {"many", ManyDoors},
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: door_figures BUILD_DIR SOURCE_DIR [FIGURE...]\n"
                 "  FIGURE: idle latency display flood startup memory allocations many\n"
                 "  (all of them when none is named; many needs idle)\n");
    return 2;
  }
  char* absolute = realpath(argv[1], nullptr);
  build = absolute != nullptr ? absolute : argv[1];
  std::free(absolute);
  absolute = realpath(argv[2], nullptr);
  source = absolute != nullptr ? absolute : argv[2];
  std::free(absolute);
  char pattern[] = "/tmp/door-bench-XXXXXX";
  scratch = mkdtemp(pattern);
  {
    std::ofstream(scratch + "/DOOR32.SYS")
        << DropFileText(DropFormat::door32, {.alias = "jcaller", .name = "Jane Caller", .minutes = 600});
    std::ofstream(scratch + "/zandrel.cfg") << "art/\n";
  }
  std::fprintf(stderr, "measuring...\n");
  for (const Figure& figure : figures) {
    bool named = argc == 3;
    for (int i = 3; i < argc; ++i) named = named || std::string(argv[i]) == figure.name;
    if (named) figure.measure();
  }

  std::printf("Machine: %s\n\n", Machine().c_str());
  std::printf("| Figure | Measured | Baseline in the same run | Comparison | Target | Met |\n");
  std::printf("|---|---|---|---|---|---|\n");
  bool all = true;
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(),
                r.baseline.c_str(), r.comparison.c_str(), r.target.c_str(), r.met ? "yes" : "no");
    all = all && r.met;
  }
  std::string command = "rm -rf " + scratch;
  if (std::system(command.c_str()) != 0) return 1;
  return 0;
}
