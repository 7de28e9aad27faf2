// The door kit's performance against the machine's own limits: each figure
// is measured beside a baseline in the same run, and printed as one table.
//
//   door_figures BUILD_DIR SOURCE_DIR
//
// Machines are noisy: read the ratios, not the absolute times.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <doorkit/league.h>

#include "league_net.h"

#include "door_spawn.h"
#include "drop_writer.h"

// Runs sample and bench programs as child processes, measures their CPU, wake-ups, latency,
// start-up, memory and output, and prints the results as one Markdown table. main sets the three
// paths below, writes the drop file the doors read, then runs the chosen figures one after another
// in the order of the figures table. A figure starts its children through helpers such as OnPty,
// WriteCpu or FirstByte, takes their counters from /proc or wait4, and appends its results to
// rows, which main prints at the end. The paths and rows are shared by the figures, so the paths
// must be set before the first one runs. A child's /proc entries must be read before it is reaped,
// which decides where End stands in each figure.
extern char** environ;

namespace {

// Set once in main before a figure runs. build and source are made absolute where realpath can
// resolve them, because children are started in other directories, where a relative path would
// point elsewhere. scratch is a fresh directory under /tmp that main removes at the end.
std::string build, source, scratch;

// Seconds on the monotonic clock, which a change of the wall clock does not move. The zero point
// means nothing by itself: use differences of two calls.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Splits the time into whole seconds and nanoseconds: 0.3 becomes 0 s and about 300000000 ns, 2
// becomes 2 s and 0 ns. A signal can end nanosleep early and the scheduler can end it late, so the
// figures that compute a rate divide by the time Now() saw pass, not by the time asked for here.
void SleepSeconds(double seconds) {
  timespec t{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
  nanosleep(&t, nullptr);
}

// Interference on a shared machine only ever adds cost: the least of
// several rounds is the steadiest estimate of a cost.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Takes its own copy because sorting reorders it, and callers rely on round order when they pair
// samples. With an even count it returns the upper of the two middle values: for 4 values, index
// 2. The vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Picks an existing sample, without interpolation, by cutting q * (n - 1) down to an index: 41
// samples at 0.25 give index 10, 3000 samples at 0.99 give index 2969. q must lie in 0 to 1 and
// the vector must hold at least one value.
double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// CPU time a process has used, in nanoseconds, as the scheduler counts it.
long long CpuNs(pid_t pid) {
  // The first number of schedstat is the time spent on a processor; the ones after it are not
  // read. If the file cannot be opened the extraction leaves ns at 0, so the process must still
  // exist, at least unreaped, when this is called.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

// A started process with the descriptors the driver holds for it. The holder must reap pid and
// close both descriptors, either through End or, where wait4 or waitpid has already reaped the
// process, by two plain closes.
struct Child {
  pid_t pid = -1;
  int master = -1;  // the pty's master, or the read end of the output pipe
  // The driver's own handle on the child's end of the pty. While it is open, reads of the master
  // do not fail with a hang-up when the child exits. OnLink puts a descriptor of /dev/null here,
  // so that a socket child can be closed the same way.
  int slave = -1;
};

// Starts `argv` with standard input and output on a new pty (left in the
// kernel's cooked default unless `raw`).
Child OnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw = false,
            const std::vector<std::string>& environment = {}, int rows = 24, int columns = 80) {
  // Makes the pty, hands its slave end to the new process as input, output and controlling
  // terminal, and keeps both ends in the returned Child. The caller must finish with End, or reap
  // the process and close both descriptors itself.
  Child child;
  PtyPair pty = OpenPty(rows, columns, raw);
  child.master = pty.master;
  child.slave = pty.slave;
  DoorProcess door;
  door.command = argv;
  door.workDir = dir;
  door.environment = environment;
  door.input = door.output = door.controllingTerminal = child.slave;
  door.wrapped = false;
  child.pid = StartDoor(door);
  // The master must not block: Drain and the read loops of the figures go on until read reports
  // nothing left, and on a blocking descriptor they would hang there while the child waits for a
  // key.
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  return child;
}

// Reads the pty until `text` has come (or the time is up); returns all read.
std::string ReadUntil(int fd, const std::string& text, double seconds = 10) {
  // Searches all that has been gathered, not just the last read, so a text split over two reads is
  // still found. On a timeout it returns what came without any sign of failure; a caller that must
  // know searches the result again, as HangUpWhile does.
  std::string got;
  const double deadline = Now() + seconds;
  char buffer[65536];
  while (got.find(text) == std::string::npos && Now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits at most 10 ms at a time, so that the deadline is looked at again even when the child
    // writes nothing. The read after it may find nothing, which on the non-blocking master returns
    // -1 and is skipped.
    poll(&p, 1, 10);
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Throws away what has arrived so far. It stops at the first read that returns 0 or -1, so the
// descriptor must be non-blocking. Output the child writes after that moment stays for the next
// reader.
void Drain(int fd) {
  char buffer[65536];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Kills the child outright, so its exit handlers do not run, and waits for it so that no zombie
// remains. Afterwards its pid and /proc entries are gone: counters have to be read first. Call it
// once per child, since it closes both descriptors.
void End(Child& child) {
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.master);
  close(child.slave);
}

// CPU nanoseconds per second of the processes, over `seconds`.
double CpuPerSecond(const std::vector<pid_t>& pids, double seconds) {
  // Adds up the counters of the processes before and after the sleep and divides the growth by the
  // time that really passed. The result is in nanoseconds of CPU per second: a growth of 390000000
  // ns over 3 s gives 130000000, which Spread with a scale of 1e-6 shows as 130 ms/s.
  long long before = 0, after = 0;
  for (pid_t pid : pids) before += CpuNs(pid);
  const double start = Now();
  SleepSeconds(seconds);
  for (pid_t pid : pids) after += CpuNs(pid);
  return static_cast<double>(after - before) / (Now() - start);
}

// A function rather than a constant, because build is filled in by main, after namespace-scope
// objects have been initialised. The same holds for the two below.
std::string Door() { return build + "/vornel1"; }
// The bench door takes the name of a job as its first argument, such as echo, display, menu or
// room, then the drop file, then what that job needs.
std::string MeasuredDoor() { return build + "/bench/measured_door"; }
std::string Baseline(const std::string& name) { return build + "/bench/" + name; }

// ---- The table ----

struct Row {
  // One line of the printed table, the columns already formatted as text. Nothing is computed from
  // them later except by LeagueAcross, which builds its verdict from such a text before it adds
  // the row.
  std::string figure, measured, baseline, comparison, target;
  // Printed as yes or no. Rows whose target reads none carry it too: either plain true, or a check
  // that the measurement itself came through.
  bool met;
  std::string reference = "";  // OpenDoors 6.3, as measured once elsewhere
};
// Filled by the figures in the order they run and printed by main after the last one, so a run
// that aborts prints no table.
std::vector<Row> rows;

// The values are doubles, so a count must be cast and written with %.0f; an integer conversion in
// the format would be undefined. Arguments the format does not use are ignored, which is what
// makes the defaults work. Results longer than 199 characters are cut.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[200];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// The least of the rounds, and their range.
std::string Spread(const std::vector<double>& v, double scale, const char* unit, int digits = 2) {
  // The scale turns the stored unit into the printed one. Samples of 1300000 and 1420000 ns/s with
  // scale 1e-6 and unit ms/s give 1.30 ms/s (1.30-1.42): the least appears as the headline value
  // and again as the lower end of the range. v must not be empty.
  char text[160];
  std::snprintf(text, sizeof text, "%.*f %s (%.*f-%.*f)", digits, Least(v) * scale, unit, digits,
                Least(v) * scale, digits, *std::max_element(v.begin(), v.end()) * scale);
  return text;
}

// The two modes, as a sysop chooses them for a door that does not.
struct Mode {
  const char* name;
  // A whole NAME=value string, ready to be put in a child's environment as it stands.
  const char* variable;
};
// The order is relied upon: index 0 is the default mode and index 1 the efficient one, and the
// figures use modes[0], modes[1] and arrays indexed by the same number.
const Mode modes[] = {{"default", "DOORKIT_EFFICIENT=0"}, {"efficient", "DOORKIT_EFFICIENT=1"}};

// ---- Figures ----

// Context switches of a process so far: each one a wake-up or a preemption.
long long Switches(pid_t pid) {
  // Two lines of the status file contain the searched text, the voluntary and the nonvoluntary
  // switches, and the result is their sum. atoll skips the tab after the colon. A file that cannot
  // be opened gives 0.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long long n = 0;
  while (std::getline(in, line))
    if (line.find("ctxt_switches:") != std::string::npos) n += std::atoll(line.c_str() + line.find(':') + 1);
  return n;
}

// CPU a door uses while it waits at its prompt, in both modes, against the
// baseline loops and the limit, all waiting in the same window of time.
double idleDefaultNs = 0, idleEfficientNs = 0;

void IdleCpu() {
  // Slots of the arrays below. The order must match the initialiser of c in each round, and count,
  // being last, is the number of programs.
  enum { byDefault, efficient, ppollLoop, pollSleep, limit, count };
  // One vector of samples per program, a value added each round. defaultRatio and efficientRatio
  // hold one value per round, made from that round's own samples.
  std::vector<double> cpu[count], wakes[count], defaultRatio, efficientRatio;
  for (int round = 0; round < 9; ++round) {
    // Five programs run at once, so that a busy moment of the machine falls on doors and baselines
    // together. The baselines get a raw pty; the doors start on one in its default modes.
    Child c[count] = {
        OnPty({Door(), "DOOR32.SYS"}, scratch, false, {modes[0].variable}),
        OnPty({Door(), "DOOR32.SYS"}, scratch, false, {modes[1].variable}),
        OnPty({Baseline("baseline_idle")}, scratch, true),
        OnPty({Baseline("baseline_idle"), "pollsleep"}, scratch, true),
        OnPty({Baseline("baseline_idle"), "second"}, scratch, true),
    };
    // The doors must have reached their prompt before the first counter is read, or their start-up
    // would be charged to waiting. The pause after it lets the baselines settle too, as they print
    // nothing to wait for.
    ReadUntil(c[byDefault].master, "Press ENTER to quit");
    ReadUntil(c[efficient].master, "Press ENTER to quit");
    SleepSeconds(0.3);
    // Counters in /proc run from the start of the process, so the window's share is the later
    // reading less this one.
    long long cpuBefore[count], wakesBefore[count];
    for (int i = 0; i < count; ++i) {
      cpuBefore[i] = CpuNs(c[i].pid);
      wakesBefore[i] = Switches(c[i].pid);
    }
    const double start = Now();
    SleepSeconds(2);
    // The real length of the window. If the driver wakes late, say after 2.01 s, the rates are
    // divided by 2.01 and stay right.
    const double seconds = Now() - start;
    for (int i = 0; i < count; ++i) {
      // Read before End in the same pass, because the kill and wait there remove the process and
      // its counters.
      cpu[i].push_back(static_cast<double>(CpuNs(c[i].pid) - cpuBefore[i]) / seconds);
      wakes[i].push_back(static_cast<double>(Switches(c[i].pid) - wakesBefore[i]) / seconds);
      End(c[i]);
    }
    // Each door against its baseline of the same window: the machine's
    // noise moves both alike.
    defaultRatio.push_back(cpu[byDefault].back() / cpu[ppollLoop].back());
    // The efficient door is held against the program that blocks until the next whole second, not
    // against the 1 ms loop, since that is the least such a wait can cost.
    efficientRatio.push_back(cpu[efficient].back() / cpu[limit].back());
  }
  idleDefaultNs = Least(cpu[byDefault]);
  // In nanoseconds per second, so the target of 0.05 ms/s is tested below as 0.05e6.
  idleEfficientNs = Least(cpu[efficient]);
  // The verdict rests on the median of the ratios within each round, not on the ratio of two
  // minima, which may come from different rounds with different noise.
  const double ratio = Median(defaultRatio);
  rows.push_back({"CPU while the sample door waits at its prompt, default mode",
                  Spread(cpu[byDefault], 1e-6, "ms/s"),
                  "ppoll 1 ms loop " + Spread(cpu[ppollLoop], 1e-6, "ms/s") + "; poll(0) + 1 ms nanosleep " +
                      Spread(cpu[pollSleep], 1e-6, "ms/s"),
                  Format("%.3fx the ppoll loop (median of the rounds' ratios; %.3f-%.3f)", ratio,
                         Least(defaultRatio), *std::max_element(defaultRatio.begin(), defaultRatio.end())),
                  "at most 1.05x", ratio <= 1.05, "1.30 ms/s"});
  rows.push_back({"CPU while the sample door waits at its prompt, efficient mode",
                  Spread(cpu[efficient], 1e-6, "ms/s", 3),
                  "the limit (blocks until a key or the next second) " + Spread(cpu[limit], 1e-6, "ms/s", 3),
                  Format("%.2fx the limit (median of the rounds' ratios; %.2f-%.2f)", Median(efficientRatio),
                         Least(efficientRatio), *std::max_element(efficientRatio.begin(), efficientRatio.end())),
                  "at most 0.05 ms/s", idleEfficientNs <= 0.05e6, "1.30 ms/s"});
  // Context switches stand in for wake-ups: a process that sleeps and wakes makes a voluntary
  // switch each time it goes to sleep. The verdict takes the least of the rounds, as interference
  // adds switches but takes none away.
  rows.push_back({"wake-ups per second while waiting (context switches)",
                  "default " + Spread(wakes[byDefault], 1, "/s", 0) + "; efficient " +
                      Spread(wakes[efficient], 1, "/s", 1),
                  "ppoll loop " + Spread(wakes[ppollLoop], 1, "/s", 0) + "; limit " + Spread(wakes[limit], 1, "/s", 1),
                  Format("efficient %.1f/s", Least(wakes[efficient])), "efficient at most 2/s",
                  Least(wakes[efficient]) <= 2, "78/s"});
}

// Sends one key at a time and times it until the same byte is read back. key must be a character
// that other output of the program does not contain, as the first match in what arrives is taken
// for the echo. With lineEnds a CR follows every 200th key: a call of 250 keys ends one line and
// leaves 50 keys standing on the next, which the following call continues.
std::vector<double> EchoLatencies(Child& child, const char* key, int count, bool lineEnds) {
  // A fixed seed gives each call the same sequence of pauses, so the programs compared meet the
  // same pattern of keys.
  std::mt19937 random(7);
  // Pauses of up to 3 ms, longer than the 1 ms idle step of the baselines, spread the keys over
  // all phases of a wait. Keys sent at a fixed beat could keep meeting the same phase.
  std::uniform_real_distribution<double> gap(0.0, 0.003);
  std::vector<double> latencies;
  char buffer[4096];
  for (int i = 0; i < count; ++i) {
    SleepSeconds(gap(random));
    // Removes output left from before, so that an older echo of the same character cannot be taken
    // for the answer to the key sent next.
    Drain(child.master);
    const double sent = Now();
    if (write(child.master, key, 1) != 1) break;
    for (;;) {
      pollfd p{child.master, POLLIN, 0};
      poll(&p, 1, 1000);
      ssize_t n = read(child.master, buffer, sizeof buffer);
      if (n > 0 && std::memchr(buffer, key[0], static_cast<std::size_t>(n)) != nullptr) break;
      // Gives up on an echo after 2 s. The time is still recorded below, so a lost key shows in
      // the percentiles instead of vanishing.
      if (Now() - sent > 2) break;
    }
    latencies.push_back(Now() - sent);
    if (lineEnds && i % 200 == 199) {
      // The line end is sent after the latency has been stored and its newline read away, so its
      // cost falls on no sample.
      if (write(child.master, "\r", 1) != 1) break;
      ReadUntil(child.master, "\n", 1);
    }
  }
  return latencies;
}

void KeyLatency() {
  // Both doors and cat run at once, and take their keys in turns of 250, so
  // that the machine's moods fall on all three alike.
  Child door[2] = {OnPty({MeasuredDoor(), "echo", "DOOR32.SYS"}, scratch, false, {modes[0].variable}),
                   OnPty({MeasuredDoor(), "echo", "DOOR32.SYS"}, scratch, false, {modes[1].variable})};
  // On a raw pty the kernel neither echoes nor collects a line, so the byte that comes back has
  // been read and written by cat itself: the least a program can take to echo a key.
  Child cat = OnPty({"/bin/cat"}, scratch, true);
  SleepSeconds(0.3);
  for (Child* c : {&door[0], &door[1], &cat}) Drain(c->master);
  std::vector<double> d[2], c;
  // 12 turns of 250 keys give 3000 samples for each program.
  for (int turn = 0; turn < 12; ++turn) {
    for (int m = 0; m < 2; ++m) {
      std::vector<double> some = EchoLatencies(door[m], "a", 250, true);
      d[m].insert(d[m].end(), some.begin(), some.end());
    }
    std::vector<double> some = EchoLatencies(cat, "a", 250, false);
    c.insert(c.end(), some.begin(), some.end());
  }
  for (Child* child : {&door[0], &door[1], &cat}) End(*child);
  for (int m = 0; m < 2; ++m) {
    const double medianAbove = (Median(d[m]) - Median(c)) * 1000;
    const double p99Above = (Percentile(d[m], 0.99) - Percentile(c, 0.99)) * 1000;
    // The two modes have different goals. The default mode must stay within 0.6 ms of cat at the
    // median and within 1.2 ms at the 99th percentile; the efficient mode is judged by its median
    // against that of the default mode.
    const bool met = m == 0 ? medianAbove <= 0.6 && p99Above <= 1.2 : Median(d[1]) <= Median(d[0]);
    rows.push_back({std::string("key to echo of GetLine on a pty (median, 99th percentile), ") + modes[m].name +
                        " mode",
                    Format("%.3f ms, %.3f ms", Median(d[m]) * 1000, Percentile(d[m], 0.99) * 1000),
                    Format("%.3f ms, %.3f ms (raw cat)", Median(c) * 1000, Percentile(c, 0.99) * 1000),
                    m == 0 ? Format("%+.3f ms, %+.3f ms", medianAbove, p99Above)
                           : Format("%+.3f ms, %+.3f ms; %+.3f ms against the default mode", medianAbove, p99Above,
                                    (Median(d[1]) - Median(d[0])) * 1000),
                    m == 0 ? "at most +0.6 ms, +1.2 ms" : "median no slower than the default mode's", met});
  }
}

// Reads what `pid` writes to `master` (not blocking) as fast as it comes,
// until it ends: the CPU seconds it used, user and system.
double CpuUntilEnd(pid_t pid, int master) {
  // Keeps emptying the descriptor while it polls for the child's end, because a child whose pty or
  // pipe is full would block in write and not finish. wait4 reaps the child and fills in its usage
  // in one step, so the caller must neither wait for nor kill that pid afterwards. Output left at
  // the end is not read.
  char buffer[65536];
  rusage usage{};
  int status = 0;
  for (;;) {
    // The limit of 5 ms makes sure the child's end is noticed when it stops writing. Only the
    // child's CPU time is returned, so a delay here does not change the result.
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 5);
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
  }
  // rusage gives seconds and microseconds apart, for user and system time: 0 s with 150000 us user
  // and 50000 us system make 0.2.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a program used writing the file to a pty or a pipe whose
// other end the driver empties. The pty is in raw modes, output processing
// off, for the door and the baseline alike: the door keeps the modes it
// finds for its output, so each writes through the same line discipline
// and the kernel's work on the bytes is charged to neither.
double WriteCpu(const std::vector<std::string>& argv, bool pty, const std::vector<std::string>& environment = {}) {
  // Runs the program to its end with its output on a raw pty or a pipe, and returns CPU seconds,
  // not elapsed time. The caller divides by the bytes or lines written to get a cost per unit. The
  // exit status is not looked at.
  int master, slave;
  if (pty) {
    PtyPair pair = OpenPty(24, 80, true);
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
  // Needs three processors because number 1 is given to the driver and number 2 to the child,
  // which leaves number 0 to the rest of the machine. With fewer, both run wherever the scheduler
  // puts them.
  if (pin) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(1, &cpus);
    // A pid of 0 means the caller: the driver itself moves to processor 1. The child's processor
    // is chosen separately, by door.cpu below.
    sched_setaffinity(0, sizeof cpus, &cpus);
  }
  DoorProcess door;
  door.command = argv;
  door.workDir = scratch;
  door.environment = environment;
  door.input = pty ? slave : -1;
  door.output = slave;
  door.controllingTerminal = pty ? slave : -1;
  door.wrapped = false;
  door.cpu = pin ? 2 : -1;
  pid_t pid = StartDoor(door);
  // For a pipe the driver gives up its copy of the write end as soon as the child has its own. A
  // pty's slave is kept until the child has been reaped, so that the master does not report a
  // hang-up while output is still being read.
  if (!pty) close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const double cpu = CpuUntilEnd(pid, master);
  close(master);
  if (pty) close(slave);
  return cpu;
}

// The write calls a door made showing `file`, counted while it waits after.
double WritesPerByte(const std::string& file, const Mode& mode) {
  // Starts the door with the job that shows the file and then waits, since the count has to be
  // read while the process exists.
  Child door = OnPty({MeasuredDoor(), "shown", "DOOR32.SYS", file}, scratch, false, {mode.variable});
  // The text marks the end of the file's display. The limit is 60 s, as a mebibyte written byte by
  // byte through a pty takes far longer than a prompt.
  ReadUntil(door.master, "shown", 60);
  std::ifstream io("/proc/" + std::to_string(door.pid) + "/io");
  std::string line;
  // syscw counts the write calls of the process since it began, so the door's few own writes are
  // in it. Without such a line the value stays -1 and the result comes out slightly negative.
  double writes = -1;
  while (std::getline(io, line))
    if (line.rfind("syscw:", 0) == 0) writes = std::atof(line.c_str() + 6);
  End(door);
  // Calls per byte of the file, which must be 1 MiB long: 256 calls over 1048576 bytes give about
  // 0.000244.
  return writes / (1 << 20);
}

// 1 MiB of `line` over and over, the last one cut.
std::string Mebibyte(std::string_view line) {
  // line must not be empty, or the loop would not end. The result has exactly 1048576 bytes, the
  // number the callers divide by, and the last copy may be cut in the middle of an escape
  // sequence.
  std::string all;
  while (all.size() < (1 << 20)) all += line;
  all.resize(1 << 20);
  return all;
}

// A line of colour art, as the displays' figures show it.
constexpr std::string_view artLine = "\x1b[1;33m\x1b[44m-=#=- a line of text art, with colour -=#=-\x1b[0m\r\n";

// Shows the same file through the door in both modes and through the two baseline writers, first
// on ptys, then on pipes, and afterwards counts the door's write calls on a pty.
void DisplayCost() {
  const std::string file = scratch + "/mebibyte.asc";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a door opens it.
  std::ofstream(file, std::ios::binary) << Mebibyte(artLine);
  for (bool pty : {true, false}) {
    std::vector<double> door[2], bytes, blocks;
    // Within a round the door's two modes and both baselines run one after another, so position r
    // of each vector belongs to the same few moments. The ratios below depend on that.
    for (int round = 0; round < 15; ++round) {
      for (int m = 0; m < 2; ++m)
        door[m].push_back(WriteCpu({MeasuredDoor(), "display", "DOOR32.SYS", file}, pty, {modes[m].variable}) /
                          (1 << 20));
      bytes.push_back(WriteCpu({Baseline("baseline_write"), file}, pty) / (1 << 20));
      blocks.push_back(WriteCpu({Baseline("baseline_write"), file, "block"}, pty) / (1 << 20));
    }
    const std::string to = pty ? "pty" : "pipe";
    // Each round's door against the same round's baseline, run just
    // before it: the median of those ratios.
    std::vector<double> byteRatios, blockRatios;
    // The default mode is set against one-byte writes and the efficient mode against 4 KiB writes,
    // each being the baseline that writes in the same manner.
    for (std::size_t r = 0; r < bytes.size(); ++r) {
      byteRatios.push_back(door[0][r] / bytes[r]);
      blockRatios.push_back(door[1][r] / blocks[r]);
    }
    const double defaultRatio = Median(byteRatios);
    rows.push_back({"CPU per byte of DisplayFile, 1 MiB to a " + to + ", default mode", Spread(door[0], 1e9, "ns/byte", 0),
                    "one-byte writes " + Spread(bytes, 1e9, "ns/byte", 0),
                    Format("%.2fx (median of the rounds' ratios; %.2f-%.2f)", defaultRatio, Least(byteRatios),
                           *std::max_element(byteRatios.begin(), byteRatios.end())),
                    "at most 1.15x", defaultRatio <= 1.15, pty ? "197 ns/byte" : ""});
    // A pty is the caller's link; a pipe (a socket's kin: no line
    // discipline) is where the interpreter's own cost shows most.
    const double efficientRatio = Median(blockRatios);
    rows.push_back({"CPU per byte of DisplayFile, 1 MiB to a " + to + ", efficient mode", Spread(door[1], 1e9, "ns/byte", 1),
                    "4 KiB writes " + Spread(blocks, 1e9, "ns/byte", 1),
                    Format("%.2fx (median of the rounds' ratios; %.2f-%.2f); %.3f of the default mode", efficientRatio,
                           Least(blockRatios), *std::max_element(blockRatios.begin(), blockRatios.end()),
                           Least(door[1]) / Least(door[0])),
                    "at most 1.5x", efficientRatio <= 1.5,
                    pty ? "197 ns/byte" : ""});
  }
  // The whole session's writes: the file's, and a few of the door's own
  // (its start, the "shown" line).
  const double perByte[2] = {WritesPerByte(file, modes[0]), WritesPerByte(file, modes[1])};
  // 1048576 / 4096 = 256, the calls the block baseline needs for the file.
  const double blocksOfFile = (1 << 20) / 4096.0;
  // Turns the share per byte back into a number of calls, so that the target can be given as a
  // count.
  const double efficientWrites = perByte[1] * (1 << 20);
  // The file in blocks of 16 KiB would take 1048576 / 16384 = 64 calls, and the comparison shows
  // how many more there were. The target allows 256 calls and 4 beyond them, which leaves room for
  // the door's own lines at start and end.
  rows.push_back({"write calls per byte of DisplayFile, 1 MiB to a pty (the session's writes)",
                  Format("default %.4f; efficient %.6f (%.0f writes)", perByte[0], perByte[1], efficientWrites),
                  Format("one-byte writes 1; 4 KiB writes %.6f (%.0f writes)", 1.0 / 4096, blocksOfFile),
                  Format("efficient: %.0f writes beyond one per 16 KiB (its blocks)",
                         efficientWrites - (1 << 20) / 16384.0),
                  "efficient at most 1 per 4 KiB of the file", efficientWrites - blocksOfFile <= 4, "0.007"});
}

// CPU seconds a program used taking `bytes` keys and a CR, sent to its pty
// as fast as it reads them, once it shows `ready` (or after a pause).
double FloodCpu(const std::vector<std::string>& argv, bool raw, const std::string& ready, std::size_t bytes,
                const std::vector<std::string>& environment = {}) {
  // Types far more than a pty holds, so sending and reading are interleaved in one loop until the
  // program ends. Returns CPU seconds for the whole run, start-up included, which many millions of
  // keys make negligible.
  Child child = OnPty(argv, scratch, raw, environment);
  if (ready.empty())
    SleepSeconds(0.2);
  else
    ReadUntil(child.master, ready);
  std::string keys(bytes, 'x');
  // The CR comes last and is what ends each of the programs measured; without it the loop below
  // would not see the child exit.
  keys += '\r';
  char buffer[65536];
  rusage usage{};
  int status = 0;
  std::size_t sent = 0;
  for (;;) {
    // POLLOUT is asked for only while keys remain. Kept on after that, it would make poll return
    // at once whenever the pty has room, and the driver would spin beside the program it measures.
    pollfd p{child.master, static_cast<short>(POLLIN | (sent < keys.size() ? POLLOUT : 0)), 0};
    poll(&p, 1, 5);
    // The child's output is taken away on each pass, as a full pty would block the child in a
    // write and so stop it reading keys.
    while (read(child.master, buffer, sizeof buffer) > 0) {
    }
    if (sent < keys.size()) {
      // The non-blocking write may take part of the block, or return -1 when the pty is full. sent
      // grows by what was accepted, so the rest is offered on the next pass.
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
  // 10 << 20 is 10485760 keys, the divisor that turns CPU seconds into seconds per key.
  constexpr std::size_t bytes = 10 << 20;
  std::vector<double> door[2], blocks, byteByByte;
  for (int round = 0; round < 3; ++round) {
    for (int m = 0; m < 2; ++m)
      door[m].push_back(FloodCpu({Door(), "DOOR32.SYS"}, false, "Press ENTER to quit", bytes, {modes[m].variable}) / bytes);
    // The baseline reads a raw pty because it ends at a CR, which the default line discipline
    // would turn into a newline before it is read. It shows no text, so the ready string is empty
    // and a pause stands in for it.
    blocks.push_back(FloodCpu({Baseline("baseline_read")}, true, "", bytes) / bytes);
    byteByByte.push_back(FloodCpu({Baseline("baseline_read"), "byte"}, true, "", bytes) / bytes);
  }
  for (int m = 0; m < 2; ++m) {
    // Compared with one ppoll and one read per key: a door that takes its input in larger pieces
    // should need at most a tenth of that.
    const double ratio = Least(door[m]) / Least(byteByByte);
    rows.push_back({std::string("10 MiB of keys at the sample door's prompt: CPU per key, ") + modes[m].name + " mode",
                    Spread(door[m], 1e9, "ns/key", 0),
                    "4 KiB reads " + Spread(blocks, 1e9, "ns/byte", 1) + "; a ppoll and a read per key " +
                        Spread(byteByByte, 1e9, "ns/byte", 0),
                    Format("%.3fx the read per key", ratio), "at most 0.1x", ratio <= 0.1});
  }
}

// `argv` started with standard input and output on `in` and `out` (or
// /dev/null), `variable` added, `passed` as descriptor 4 where given.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, const char* variable = nullptr, int passed = -1) {
  // Starts a program directly with posix_spawn, without a working directory of its own: it runs in
  // the driver's, so callers that use relative names change there first. argv[0] must be a path,
  // as PATH is not searched. The caller must reap the returned pid.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 actions leave the new numbers without the close-on-exec flag, so descriptors opened
  // with that flag still reach the program as 0, 1 and 4.
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (passed >= 0) posix_spawn_file_actions_adddup2(&actions, passed, 4);
  std::vector<char*> args;
  // posix_spawn wants pointers to non-const characters. They point into argv's strings, which
  // outlive the call, so nothing is copied.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  // Passes on the driver's own environment by pointer, then adds the one extra setting. The list
  // has to end with a null pointer, like the argument list above.
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  if (variable != nullptr) environment.push_back(const_cast<char*>(variable));
  environment.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Process start to the first byte on a pseudo-terminal.
double FirstByte(const std::vector<std::string>& argv, const char* variable) {
  // The pty is made before the clock starts, so its cost is not counted. What is counted is the
  // spawn itself, the program's loading and its work up to the first byte of output.
  PtyPair pty = OpenPty(24, 80);
  const double start = Now();
  pid_t pid = Spawn(argv, pty.slave, pty.slave, variable);
  char byte;
  pollfd p{pty.master, POLLIN, 0};
  double at = -1;
  // Waits up to 5 s. A program that writes nothing in that time leaves the result at -1, which
  // callers store as it is.
  if (poll(&p, 1, 5000) > 0 && read(pty.master, &byte, 1) == 1) at = Now() - start;
  // The program is still running at its prompt after its first byte, so it is killed and reaped
  // before the next run, and does not compete with it.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(pty.master);
  close(pty.slave);
  return at;
}

void StartUp() {
  // The doors below are given DOOR32.SYS as a relative name, and Spawn starts them in the driver's
  // own directory.
  if (chdir(scratch.c_str()) != 0) std::abort();
  std::vector<double> door[2], minimal;
  // Start-up takes milliseconds and varies much, so it is repeated 200 times and judged by the
  // median, the door's modes and the minimal program taking turns.
  for (int run = 0; run < 200; ++run) {
    for (int m = 0; m < 2; ++m) door[m].push_back(FirstByte({Door(), "DOOR32.SYS"}, modes[m].variable));
    minimal.push_back(FirstByte({Baseline("baseline_minimal"), "byte"}, nullptr));
  }
  // The same door on the shared kit, in the same rounds.
  std::vector<double> shared, paired;
  // The static door is timed again here rather than taken from the loop above, so that both builds
  // of the door have met the same conditions.
  for (int run = 0; run < 200; ++run) {
    shared.push_back(FirstByte({build + "/bench/vornel1_shared", "DOOR32.SYS"}, modes[0].variable));
    paired.push_back(FirstByte({Door(), "DOOR32.SYS"}, modes[0].variable));
  }
  rows.push_back({"start-up on a pty of the sample door on the shared kit (libdoorkit.so.0), default mode",
                  Format("%.3f ms (middle half %.3f-%.3f)", Median(shared) * 1000, Percentile(shared, 0.25) * 1000,
                         Percentile(shared, 0.75) * 1000),
                  Format("%.3f ms (middle half %.3f-%.3f; the static door, the same rounds)", Median(paired) * 1000,
                         Percentile(paired, 0.25) * 1000, Percentile(paired, 0.75) * 1000),
                  Format("%.2fx", Median(shared) / Median(paired)), "none (shown beside the static door)", true});
  for (int m = 0; m < 2; ++m) {
    // How many times as long the door needs as a C program that writes one byte: 1.3 allows it
    // three tenths more for everything it does before its first output.
    const double ratio = Median(door[m]) / Median(minimal);
    rows.push_back({std::string("start-up on a pty: process start to the first byte, ") + modes[m].name + " mode",
                    Format("%.3f ms (middle half %.3f-%.3f)", Median(door[m]) * 1000, Percentile(door[m], 0.25) * 1000,
                           Percentile(door[m], 0.75) * 1000),
                    Format("%.3f ms (minimal C program's first byte)", Median(minimal) * 1000), Format("%.2fx", ratio),
                    "at most 1.3x", ratio <= 1.3});
  }
}

// The peak resident memory (VmHWM) of a program once it shows `ready`,
// while it waits for a key.
long PeakKib(const std::vector<std::string>& argv, const std::string& ready,
             const std::vector<std::string>& environment = {}) {
  // Runs the program to the point where it waits, then reads the highest resident size it has had.
  // The value is a peak, so memory used briefly during start-up counts even if it was given back.
  Child child = OnPty(argv, scratch, false, environment);
  if (ready.empty())
    SleepSeconds(0.3);
  else
    ReadUntil(child.master, ready);
  // Read before End, since the status file disappears with the process. The result is in KiB, the
  // unit the kernel writes there, or -1 when the line is missing.
  std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
  std::string line;
  long kib = -1;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
  End(child);
  return kib;
}

void Memory() {
  // The argument wait makes the minimal program block in a read, so that its status can be read
  // while it lives. It is measured once and serves as the baseline for both modes.
  long minimal = PeakKib({Baseline("baseline_minimal"), "wait"}, "");
  for (const Mode& mode : modes) {
    long door = PeakKib({Door(), "DOOR32.SYS"}, "Press ENTER to quit", {mode.variable});
    rows.push_back({std::string("peak resident memory of the sample door, ") + mode.name + " mode",
                    Format("%.0f KiB", static_cast<double>(door)),
                    Format("%.0f KiB (minimal C program, waiting)", static_cast<double>(minimal)),
                    Format("%+.0f KiB", static_cast<double>(door - minimal)), "at most +1024 KiB",
                    door - minimal <= 1024});
  }
  // A fresh measurement of the static door in the default mode, taken next to that of the shared
  // one. The difference between the two is shown without a target.
  const long staticDoor = PeakKib({Door(), "DOOR32.SYS"}, "Press ENTER to quit", {modes[0].variable});
  const long sharedDoor =
      PeakKib({build + "/bench/vornel1_shared", "DOOR32.SYS"}, "Press ENTER to quit", {modes[0].variable});
  rows.push_back({"peak resident memory of the sample door on the shared kit, default mode",
                  Format("%.0f KiB", static_cast<double>(sharedDoor)),
                  Format("%.0f KiB (the static door)", static_cast<double>(staticDoor)),
                  Format("%+.0f KiB", static_cast<double>(sharedDoor - staticDoor)),
                  "none (shown beside the static door)", true});
}

// Plays one scripted session through a door that has an allocation counter preloaded, and reads
// the count the counter leaves in a file. Each prompt is awaited before the next keys are sent, so
// the script depends on the exact texts.
void Allocations() {
  for (const Mode& mode : modes) {
    const std::string countFile = scratch + "/allocations";
    // Removes the count of the previous mode, so that a run that writes none cannot pass with an
    // old number.
    std::remove(countFile.c_str());
    Child door = OnPty({MeasuredDoor(), "session", "DOOR32.SYS"}, source + "/examples/tavern", false,
                       {"LD_PRELOAD=" + build + "/bench/liballoc_counter.so", "ALLOC_COUNT_FILE=" + countFile,
                        mode.variable});
    ReadUntil(door.master, "ontinuous?");
    if (write(door.master, "\r", 1) < 0) std::abort();
    ReadUntil(door.master, "Your name:");
    // Four DEL bytes, a space, Jane and a CR: 4 + 5 + 1 = 10 bytes.
    if (write(door.master, "\x7f\x7f\x7f\x7f Jane\r", 10) < 0) std::abort();
    ReadUntil(door.master, "Press ENTER");
    // A letter, the three bytes of the up arrow and a CR: 5 bytes, which end the session.
    if (write(door.master, "x\x1b[A\r", 5) < 0) std::abort();
    int status = 0;
    // Gives the door 500 turns of 10 ms, about 5 s, to end by itself instead of killing it,
    // because the count is read after its exit. Its output is drained meanwhile so that it cannot
    // block on a full pty.
    for (int i = 0; i < 500 && waitpid(door.pid, &status, WNOHANG) == 0; ++i) {
      Drain(door.master);
      SleepSeconds(0.01);
    }
    // Closes the descriptors without End, as the loop above has already reaped the process.
    close(door.master);
    close(door.slave);
    std::ifstream in(countFile);
    // Stays -1 when there is no count file, so a session that left none does not pass for one
    // without allocations.
    long count = -1;
    in >> count;
    rows.push_back({std::string("heap allocations after start-up, a whole session, ") + mode.name + " mode",
                    Format("%.0f", static_cast<double>(count)), "none", count == 0 ? "equal" : "more", "0",
                    count == 0});
  }
}

// Total CPU per second of 100 copies of a program waiting together.
double HundredWaiting(const std::vector<std::string>& argv, bool door, const char* variable) {
  // Starts the copies one by one, waits until they are all idle, and returns their CPU added
  // together, in nanoseconds per second.
  std::vector<Child> children;
  std::vector<pid_t> pids;
  for (int i = 0; i < 100; ++i) {
    std::vector<std::string> environment;
    if (variable != nullptr) environment.push_back(variable);
    // Doors start on a pty in its default modes, the baseline loops on a raw one.
    children.push_back(OnPty(argv, scratch, !door, environment));
    pids.push_back(children.back().pid);
  }
  if (door)
    for (Child& c : children) ReadUntil(c.master, "Press ENTER to quit");
  // The last copies have only just started by now; the pause keeps their start-up out of the 3 s
  // window.
  SleepSeconds(0.5);
  const double total = CpuPerSecond(pids, 3);
  for (Child& c : children) End(c);
  return total;
}

void ManyDoors() {
  std::vector<double> doors[2], loops, limits;
  // Each group of 100 has the machine to itself: a group is ended before the next one starts, and
  // the four kinds alternate within a round.
  for (int round = 0; round < 2; ++round) {
    doors[0].push_back(HundredWaiting({Door(), "DOOR32.SYS"}, true, modes[0].variable));
    loops.push_back(HundredWaiting({Baseline("baseline_idle")}, false, nullptr));
    doors[1].push_back(HundredWaiting({Door(), "DOOR32.SYS"}, true, modes[1].variable));
    limits.push_back(HundredWaiting({Baseline("baseline_idle"), "second"}, false, nullptr));
  }
  const double ratio = Least(doors[0]) / Least(loops);
  rows.push_back({"100 sample doors waiting together: total CPU, default mode", Spread(doors[0], 1e-6, "ms/s", 1),
                  "100 ppoll 1 ms loops together " + Spread(loops, 1e-6, "ms/s", 1), Format("%.2fx", ratio),
                  "at most 1.10x", ratio <= 1.10, "100 ms/s"});
  // Both conditions must hold: at most 10 ms per second for the hundred together, written as 10e6
  // ns, and at most 1.3 times the hundred programs that sleep until the next second.
  rows.push_back({"100 sample doors waiting together: total CPU, efficient mode", Spread(doors[1], 1e-6, "ms/s", 2),
                  "100 limit programs together " + Spread(limits, 1e-6, "ms/s", 2),
                  Format("%.2fx the limit; %.4f of the default mode", Least(doors[1]) / Least(limits),
                         Least(doors[1]) / Least(doors[0])),
                  "at most 1.3x the limit, and 10 ms/s",
                  Least(doors[1]) <= 10e6 && Least(doors[1]) <= 1.3 * Least(limits), "100 ms/s"});
}

// ---- Traffic to an ssh caller ----

// A listening socket on the loopback; `port` tells where.
int ListenLocal(int& port) {
  // The port is left at 0, so the kernel picks a free one and getsockname reports it. The caller
  // owns the returned socket. Close-on-exec keeps it out of the programs started later.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) std::abort();
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

int ConnectLocal(int port) {
  // Returns a connected socket the caller must close, or -1 with nothing left open. SshTraffic
  // uses the -1 to find out whether the server listens yet.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Moves one block from one socket to the other and adds its size to counted. The inner loop
// repeats until the whole block is written, as write may take part of it. Returns false at the end
// of the stream or on an error, which tells the relay to stop.
bool Forward(int from, int to, long long& counted) {
  char buffer[65536];
  ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  counted += n;
  for (ssize_t done = 0; done < n;) {
    ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

struct Traffic {
  long long wire = -1;  // bytes from sshd to the caller's ssh
  long long page = -1;  // bytes of the page the caller's terminal got
};

// The example door over a real sshd, its first sign page: what went over
// the wire from the caller's choice at the menu to the end of the page's
// prompt, against the bytes of the page itself.
Traffic SignPageOverSsh(const std::string& dir, int sshdPort, const Mode& mode) {
  // Puts a relay of its own between ssh and sshd: ssh connects to relayPort, the loop below passes
  // the bytes on to sshdPort and counts them. That way the encrypted bytes are measured, with the
  // protocol's own overhead.
  int relayPort = 0;
  int relay = ListenLocal(relayPort);
  const passwd* user = getpwuid(getuid());
  // The command run at the far end: it enters the example's directory, sets the mode for this one
  // program, and uses exec so that the door replaces the shell.
  const std::string remote = "cd " + source + "/examples/tavern && " + mode.variable + " exec " +
                             build + "/tavern " + scratch + "/DOOR32.SYS";
  // The client runs on a pty, so its output is the screen a caller would see. -tt asks for a
  // remote terminal although a command is given, the empty configuration keeps the user's own
  // settings out, and BatchMode keeps ssh from stopping at a question.
  Child ssh = OnPty({"/usr/bin/ssh", "-tt", "-F", "/dev/null", "-i", dir + "/client", "-p", std::to_string(relayPort),
                     "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                     "-o", "BatchMode=yes", std::string(user != nullptr ? user->pw_name : "root") + "@127.0.0.1",
                     remote},
                    scratch);
  Traffic traffic;
  pollfd accepting{relay, POLLIN, 0};
  // Waits up to 10 s for the client to connect. If it does not, the fields returned are still -1
  // and the caller leaves the round out.
  if (poll(&accepting, 1, 10000) <= 0) return traffic;
  int caller = accept(relay, nullptr, nullptr);
  int server = ConnectLocal(sshdPort);
  // wire counts what the server sends; the other direction goes to ignored, because the figure is
  // about output. atStart remembers wire at the moment the page is asked for.
  long long wire = 0, ignored = 0, atStart = -1;
  std::string screen;
  std::size_t startAt = std::string::npos;
  const double deadline = Now() + 20;
  while (Now() < deadline && server >= 0) {
    // One loop serves both directions and the client's screen, so neither side can stall the other
    // for long. POLLHUP is handled like data, so that the read in Forward meets the end of the
    // stream and the loop stops.
    pollfd fds[3] = {{caller, POLLIN, 0}, {server, POLLIN, 0}, {ssh.master, POLLIN, 0}};
    poll(fds, 3, 100);
    if ((fds[0].revents & (POLLIN | POLLHUP)) && !Forward(caller, server, ignored)) break;
    if ((fds[1].revents & (POLLIN | POLLHUP)) && !Forward(server, caller, wire)) break;
    char buffer[65536];
    ssize_t n = read(ssh.master, buffer, sizeof buffer);
    if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
    // The menu first; the sign's page is what the caller's A brings.
    if (startAt == std::string::npos && screen.find("Your choice: ") != std::string::npos) {
      // Marks the screen and the wire count together, just before the key is sent, so the menu
      // drawn earlier is in neither number.
      startAt = screen.size();
      atStart = wire;
      if (write(ssh.master, "a", 1) != 1) break;
    }
    if (startAt == std::string::npos) continue;
    // Searches from the mark, so text from before the choice cannot end the measurement.
    const std::size_t end = screen.find("ontinuous? ", startAt);
    if (end != std::string::npos) {
      traffic.wire = wire - atStart;
      // The 11 is the length of the text searched for, its space included, so the page reaches to
      // the end of its prompt.
      traffic.page = static_cast<long long>(end + 11 - startAt);
      break;
    }
  }
  // On a failed session the screen is printed to standard error, which usually shows what ssh or
  // the door had to say.
  if (traffic.wire < 0) std::fprintf(stderr, "ssh session: %s\n", screen.c_str());
  End(ssh);
  close(caller);
  if (server >= 0) close(server);
  close(relay);
  return traffic;
}

// Sets up a private sshd with its own keys and port in the scratch directory, runs three sessions
// in each mode, and compares the bytes on the wire with those of the page.
void SshTraffic() {
  const char* figure = "the example door's first sign page to an sshd caller: bytes on the wire";
  if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0) {
    rows.push_back({figure, "not measured: no OpenSSH (tools/install-test-deps --bench)", "", "", "", false});
    return;
  }
  const std::string dir = scratch + "/ssh";
  mkdir(dir.c_str(), 0700);
  mkdir("/run/sshd", 0755);
  // Makes a host key and a client key without passphrases, and copies the client's public key to
  // the file the server accepts keys from. The names must match those in the configuration below
  // and in SignPageOverSsh.
  const std::string keys = "ssh-keygen -q -t ed25519 -N '' -f " + dir + "/host && ssh-keygen -q -t ed25519 -N '' -f " +
                           dir + "/client && cp " + dir + "/client.pub " + dir + "/authorized";
  if (std::system(keys.c_str()) != 0) std::abort();
  int port = 0;
  // Opens and closes a listener to learn a free port number, which is then written into the
  // server's configuration.
  close(ListenLocal(port));
  std::ofstream(dir + "/sshd_config") << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << dir
                                      << "/host\nPidFile " << dir << "/sshd.pid\nAuthorizedKeysFile " << dir
                                      << "/authorized\nStrictModes no\nUsePAM no\nPermitRootLogin yes\n"
                                         "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                         "PrintMotd no\nPrintLastLog no\n";
  DoorProcess sshd;
  // -D keeps the server in the foreground, so the pid returned is that of the server and can be
  // signalled at the end; -e sends its messages to standard error.
  sshd.command = {"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"};
  sshd.workDir = dir;
  sshd.wrapped = false;
  const pid_t server = StartDoor(sshd);
  // Tries to connect up to 100 times, 50 ms apart, about 5 s in all, because the server needs a
  // moment before it listens. The probe connection is closed at once.
  for (int i = 0; i < 100; ++i) {
    int probe = ConnectLocal(port);
    if (probe >= 0) {
      close(probe);
      break;
    }
    SleepSeconds(0.05);
  }
  std::vector<double> wire[2], page[2];
  for (int round = 0; round < 3; ++round) {
    for (int m = 0; m < 2; ++m) {
      const Traffic t = SignPageOverSsh(dir, port, modes[m]);
      // A session that did not reach the end of the page adds no sample. If no session of a mode
      // succeeds, its row below says so instead of calling Least on an empty vector.
      if (t.wire < 0) continue;
      wire[m].push_back(static_cast<double>(t.wire));
      page[m].push_back(static_cast<double>(t.page));
    }
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  for (int m = 0; m < 2; ++m) {
    if (wire[m].empty()) {
      rows.push_back({std::string(figure) + ", " + modes[m].name + " mode", "not measured: the session failed", "",
                      "", "", false});
      continue;
    }
    // How many times the page's own bytes went over the wire. Many small writes cost more, as each
    // packet carries its own length, padding and check, so the efficient mode has a limit and the
    // default mode is shown without one.
    const double ratio = Least(wire[m]) / Least(page[m]);
    rows.push_back({std::string(figure) + ", " + modes[m].name + " mode", Spread(wire[m], 1e-3, "KB", 1),
                    "the page's own bytes " + Spread(page[m], 1e-3, "KB", 2), Format("%.2fx", ratio),
                    m == 1 ? "at most 1.2x" : "none (the default mode's writes)", m == 0 || ratio <= 1.2});
  }
}

std::string Machine() {
  // Gathers the system name and release, the count of processors and the first model name from
  // /proc/cpuinfo, for the heading of the table. The 2 skips the colon and the space after it.
  // Where no model name is listed, the text ends with an empty one.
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

// ---- The edited field ----

// Key to echo in EditField against GetLine's, both doors on a pty in the
// default mode, in turns of 250 keys.
void FieldLatency() {
  // Both doors stay up for the whole figure and take turns, 8 times 250 keys each, which gives
  // 2000 samples for either. They differ in their job alone, field or echo, so the ratio shows
  // what the edited field adds.
  Child field = OnPty({MeasuredDoor(), "field", "DOOR32.SYS"}, scratch, false, {modes[0].variable});
  Child line = OnPty({MeasuredDoor(), "echo", "DOOR32.SYS"}, scratch, false, {modes[0].variable});
  SleepSeconds(0.3);
  Drain(field.master);
  Drain(line.master);
  std::vector<double> f, l;
  for (int turn = 0; turn < 8; ++turn) {
    std::vector<double> some = EchoLatencies(field, "a", 250, true);
    f.insert(f.end(), some.begin(), some.end());
    some = EchoLatencies(line, "a", 250, true);
    l.insert(l.end(), some.begin(), some.end());
  }
  End(field);
  End(line);
  const double ratio = Median(f) / Median(l);
  rows.push_back({"key to echo in EditField on a pty (median, 99th percentile), default mode",
                  Format("%.3f ms, %.3f ms", Median(f) * 1000, Percentile(f, 0.99) * 1000),
                  Format("GetLine %.3f ms, %.3f ms", Median(l) * 1000, Percentile(l, 0.99) * 1000),
                  Format("%.2fx the median", ratio), "at most 1.1x", ratio <= 1.1});
}

// Bytes a lightbar sends for an arrow key: 200 Downs through ten items of
// 30 columns, against the two items' own cells.
void MenuBytes() {
  Child menu = OnPty({MeasuredDoor(), "menu", "DOOR32.SYS"}, scratch, false, {modes[0].variable});
  // Waits for the text of the last item to appear, then lets the drawing finish and throws it
  // away, so that the bytes of the first full display are not counted.
  ReadUntil(menu.master, "Ten");
  SleepSeconds(0.2);
  Drain(menu.master);
  long long bytes = 0;
  char buffer[65536];
  for (int i = 0; i < 200; ++i) {
    if (write(menu.master, "\x1b[B", 3) != 3) break;
    // Leaves the door 2 ms for each arrow before its output is collected. Output that comes later
    // is caught by the next pass or by the last read after the loop, so the total does not depend
    // on the exact timing.
    SleepSeconds(0.002);
    for (ssize_t n; (n = read(menu.master, buffer, sizeof buffer)) > 0;) bytes += n;
  }
  SleepSeconds(0.2);
  for (ssize_t n; (n = read(menu.master, buffer, sizeof buffer)) > 0;) bytes += n;
  End(menu);
  // The average per key: two items of 30 columns are 60 bytes of plain cells, the whole menu of
  // ten is 300. The target is to stay below the whole menu, since colour and cursor sequences come
  // on top of the 60.
  const double perKey = static_cast<double>(bytes) / 200;
  rows.push_back({"bytes a lightbar sends per arrow key (ten items of 30 columns)", Format("%.1f bytes", perKey),
                  "the two changed items' cells: 60 bytes; the whole menu: 300",
                  Format("%.2fx the two items' cells", perKey / 60), "the two changed items only (under 300)",
                  perKey < 300});
}

// The lightbar's first item taken 200 times by Enter, and by a click on
// it (the terminal stated, so the mouse is on), the door's CPU and output
// per take; the same door and mode each time.
void ClickCost() {
  // One way of taking an item: the bytes the caller sends, a CPU sample per round, and the output
  // per take. The click is a mouse report in the SGR form: button 0 pressed at column 5, row 3.
  struct Way {
    const char* name;
    std::string bytes;
    std::vector<double> cpu;
    double output = 0;
  } ways[] = {{"Enter", "\r", {}, 0}, {"a click", "\x1b[<0;5;3M", {}, 0}};
  for (int round = 0; round < 5; ++round)
    for (Way& way : ways) {
      // Each way gets a new door in each round. Both are told the same terminal, so that the mouse
      // setting is no difference between them.
      Child menu = OnPty({MeasuredDoor(), "menu", "DOOR32.SYS"}, scratch, false,
                         {modes[0].variable, "DOORKIT_TERMINAL=other"});
      ReadUntil(menu.master, "Ten");
      SleepSeconds(0.2);
      Drain(menu.master);
      char buffer[65536];
      long long bytes = 0;
      // Read after the first drawing has been drained, so start-up is left out. The growth up to
      // the end of the last pause is shared among the 200 takes.
      const long long before = CpuNs(menu.pid);
      for (int i = 0; i < 200; ++i) {
        if (write(menu.master, way.bytes.data(), way.bytes.size()) != static_cast<ssize_t>(way.bytes.size())) break;
        SleepSeconds(0.002);
        for (ssize_t n; (n = read(menu.master, buffer, sizeof buffer)) > 0;) bytes += n;
      }
      SleepSeconds(0.2);
      for (ssize_t n; (n = read(menu.master, buffer, sizeof buffer)) > 0;) bytes += n;
      way.cpu.push_back(static_cast<double>(CpuNs(menu.pid) - before) / 200);
      // Overwritten in each round, so the row shows the last round's output, while cpu keeps all
      // the rounds.
      way.output = static_cast<double>(bytes) / 200;
      End(menu);
    }
  // The verdict asks for the same, non-zero output from both ways. Comparing doubles with == is
  // sound here, as both are whole byte counts divided by 200.
  rows.push_back({"a lightbar's item taken by a click (10 bytes from the caller), the door's CPU and output per take",
                  Spread(ways[1].cpu, 1e-3, "us", 1) + Format("; %.0f bytes out", ways[1].output),
                  "taken by Enter (1 byte) " + Spread(ways[0].cpu, 1e-3, "us", 1) + Format("; %.0f bytes out", ways[0].output),
                  Format("%.2fx the CPU", Least(ways[1].cpu) / Least(ways[0].cpu)), "none (shown)",
                  ways[1].output > 0 && ways[1].output == ways[0].output});
}

// ---- Waiting with a deadline ----

// Wake-ups a second of a door that waits for a key in efficient mode, called
// back every 250 ms (WaitKey with between), beside the same door's plain GetKey
// (the sample door), all waiting in the same window.
void KeyWaitWakeUps() {
  // The door that is called back and the one that simply waits run side by side, so their
  // difference is the price of the deadlines.
  std::vector<double> ticking, plain, cpu;
  for (int round = 0; round < 5; ++round) {
    // The last argument is the interval in milliseconds: 250 makes four deadlines a second. The
    // target follows from it: 2 wake-ups a second for the wait itself and 4 for the deadlines make
    // 6.
    Child t = OnPty({MeasuredDoor(), "ticking", "DOOR32.SYS", "250"}, scratch, false, {modes[1].variable});
    Child p = OnPty({Door(), "DOOR32.SYS"}, scratch, false, {modes[1].variable});
    ReadUntil(t.master, "ready");
    ReadUntil(p.master, "Press ENTER to quit");
    SleepSeconds(0.3);
    const long long tBefore = Switches(t.pid), pBefore = Switches(p.pid), cBefore = CpuNs(t.pid);
    const double start = Now();
    SleepSeconds(3);
    const double seconds = Now() - start;
    ticking.push_back(static_cast<double>(Switches(t.pid) - tBefore) / seconds);
    plain.push_back(static_cast<double>(Switches(p.pid) - pBefore) / seconds);
    cpu.push_back(static_cast<double>(CpuNs(t.pid) - cBefore) / seconds);
    End(t);
    End(p);
  }
  rows.push_back({"wake-ups per second waiting with a deadline, efficient mode (called back every 250 ms)",
                  Spread(ticking, 1, "/s", 1) + "; CPU " + Spread(cpu, 1e-6, "ms/s", 3),
                  "GetKey alone " + Spread(plain, 1, "/s", 1),
                  Format("%.1f beyond GetKey's, for 4 deadlines a second", Median(ticking) - Median(plain)),
                  "at most 2 a second plus one per deadline (6/s)", Median(ticking) <= 6.0});
}

// The example door waiting at its menu in efficient mode (its clock and
// its room looked at every second, through the menu's `between`): its
// wake-ups and CPU a second against a 1 ms ppoll loop in the same window,
// and beside it an earlier build's (DOOR_FIGURES_BASELINE) where one is named.
void MenuWakeUps() {
  // A working directory for the example door, with its art and settings linked in from the source
  // tree. Other figures use the same one; where it or a link exists already, the calls fail and
  // leave it as it is.
  const std::string dir = scratch + "/tavern";
  mkdir(dir.c_str(), 0755);
  symlink((source + "/examples/tavern/art").c_str(), (dir + "/art").c_str());
  symlink((source + "/examples/tavern/tavern.ini").c_str(), (dir + "/tavern.ini").c_str());
  // The path of another build of the kit, or null when the variable is not set. Without it the
  // figure runs with two programs a round instead of three.
  const char* baselineBuild = std::getenv("DOOR_FIGURES_BASELINE");
  // The character set and the terminal are given, so the door does not have to ask the terminal,
  // which nobody here would answer.
  const std::vector<std::string> environment = {"DOORKIT_UTF8=0", "DOORKIT_TERMINAL=other", modes[1].variable};
  // Slots for the samples, not positions in c: the earlier build may be absent from c, and then
  // its slot stays empty.
  enum { door, earlier, loop, count };
  std::vector<double> wakes[count], cpu[count], shares;
  for (int round = 0; round < 7; ++round) {
    std::vector<Child> c;
    c.push_back(OnPty({build + "/tavern", scratch + "/DOOR32.SYS"}, dir, false, environment));
    if (baselineBuild != nullptr)
      c.push_back(OnPty({std::string(baselineBuild) + "/tavern", scratch + "/DOOR32.SYS"}, dir, false, environment));
    c.push_back(OnPty({Baseline("baseline_idle")}, scratch, true));
    ReadUntil(c[0].master, "Leave the tavern");
    // Position 1 holds the earlier build's door only when one was named. Otherwise the baseline
    // loop stands there, which prints nothing to wait for.
    if (baselineBuild != nullptr) ReadUntil(c[1].master, "Leave the tavern");
    SleepSeconds(0.5);
    std::vector<long long> switches, used;
    for (Child& child : c) {
      switches.push_back(Switches(child.pid));
      used.push_back(CpuNs(child.pid));
    }
    const double start = Now();
    SleepSeconds(4);
    const double seconds = Now() - start;
    for (std::size_t i = 0; i < c.size(); ++i) {
      // Maps a position in c to its slot: the first is the door, the last is the loop, and one
      // between them is the earlier build. With two programs position 1 is the loop; with three,
      // position 1 is the earlier build and position 2 the loop.
      const int slot = i == 0 ? door : (i + 1 == c.size() ? loop : earlier);
      wakes[slot].push_back(static_cast<double>(Switches(c[i].pid) - switches[i]) / seconds);
      cpu[slot].push_back(static_cast<double>(CpuNs(c[i].pid) - used[i]) / seconds);
    }
    // The door's CPU as a share of the loop's in the same window. It is kept as a fraction, 0.01
    // being the target of 1 %, and multiplied by 100 for the table.
    shares.push_back(cpu[door].back() / cpu[loop].back());
    for (Child& child : c) End(child);
  }
  std::string baseline = "ppoll 1 ms loop " + Spread(cpu[loop], 1e-6, "ms/s", 3);
  // The earlier build's samples are formatted only when there are some, as Spread needs at least
  // one value.
  if (baselineBuild != nullptr)
    baseline += "; the earlier build's door " + Spread(wakes[earlier], 1, "wake-ups/s", 1) + ", " +
                Spread(cpu[earlier], 1e-6, "ms/s", 3);
  rows.push_back({"the example door at its menu, efficient mode: wake-ups and CPU a second",
                  Spread(wakes[door], 1, "wake-ups/s", 1) + "; " + Spread(cpu[door], 1e-6, "ms/s", 3), baseline,
                  Format("%.2f%% of the loop (median of the rounds' shares; %.2f-%.2f%%)", Median(shares) * 100,
                         Least(shares) * 100, *std::max_element(shares.begin(), shares.end()) * 100),
                  "1 wake-up/s; at most 1% of the loop", Median(wakes[door]) <= 1.1 && Median(shares) <= 0.01});
}

// ---- The caller's links ----

// The door on a link as a board gives it: standard I/O on a pty ("stdio",
// "stdio-telnet"), or a TCP connection over loopback it inherits as
// descriptor 5 ("socket", "telnet"); `master` is the caller's end.
Child OnLink(const std::string& link, const std::vector<std::string>& argv, std::vector<std::string> environment) {
  // Plain stdio is left without DOORKIT_LINK, so the door runs as it would with no link named. The
  // telnet kind on a pty is named by the variable.
  if (link == "stdio" || link == "stdio-telnet") {
    if (link != "stdio") environment.push_back("DOORKIT_LINK=" + link);
    return OnPty(argv, scratch, false, environment);
  }
  int port = 0;
  const int listener = ListenLocal(port);
  Child child;
  // Connects before the other side accepts, in one thread: the kernel completes the connection for
  // a listening socket and keeps it queued until accept4 takes it.
  child.master = ConnectLocal(port);
  const int board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  // The value is the link's name, a colon and the descriptor number. The 5 must be the same as
  // door.passedAs below.
  environment.push_back("DOORKIT_LINK=" + link + ":5");
  DoorProcess door;
  door.command = argv;
  door.workDir = scratch;
  door.environment = environment;
  door.passed = board;
  door.passedAs = 5;
  door.wrapped = false;
  child.pid = StartDoor(door);
  // The driver gives up its copy of the board's end, so that the connection closes when the door
  // ends and the caller's end sees it.
  close(board);
  child.slave = open("/dev/null", O_RDONLY | O_CLOEXEC);  // for End to close
  // As on a pty, the caller's end must not block, because Drain and CpuUntilEnd read until nothing
  // is left.
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  return child;
}

// CPU seconds the door used showing `file` on the link, its output read as
// fast as it comes.
double LinkWriteCpu(const std::string& link, const std::string& file, const Mode& mode) {
  // The door ends by itself after the display and CpuUntilEnd reaps it, so the two descriptors are
  // closed here without End. Sockets have no line discipline, so ratios to stdio on a pty include
  // that difference.
  Child child = OnLink(link, {MeasuredDoor(), "display", "DOOR32.SYS", file}, {mode.variable});
  const double cpu = CpuUntilEnd(child.pid, child.master);
  close(child.master);
  close(child.slave);
  return cpu;
}

void LinkCost() {
  // Index 0, stdio on a pty, is the baseline: the rows at the end start from index 1 and compare
  // with it. count must equal the length of this list.
  const char* links[] = {"stdio", "stdio-telnet", "socket", "telnet"};
  constexpr int count = 4;
  // Waiting: every door on every link, both modes, in the same window.
  std::vector<double> idle[count][2], wakes[count][2];
  // Eight doors, four links in two modes, wait together in each round, so each link is compared
  // with stdio under the same load.
  for (int round = 0; round < 7; ++round) {
    Child c[count][2];
    for (int l = 0; l < count; ++l)
      for (int m = 0; m < 2; ++m) c[l][m] = OnLink(links[l], {Door(), "DOOR32.SYS"}, {modes[m].variable});
    for (int l = 0; l < count; ++l)
      for (int m = 0; m < 2; ++m) ReadUntil(c[l][m].master, "Press ENTER to quit");
    SleepSeconds(0.3);
    long long before[count][2], cpuBefore[count][2];
    for (int l = 0; l < count; ++l)
      for (int m = 0; m < 2; ++m) {
        before[l][m] = Switches(c[l][m].pid);
        cpuBefore[l][m] = CpuNs(c[l][m].pid);
      }
    const double start = Now();
    SleepSeconds(2);
    // Taken once, before the counters are read and the doors ended one by one, so all eight are
    // divided by the same length of time.
    const double seconds = Now() - start;
    for (int l = 0; l < count; ++l)
      for (int m = 0; m < 2; ++m) {
        idle[l][m].push_back(static_cast<double>(CpuNs(c[l][m].pid) - cpuBefore[l][m]) / seconds);
        wakes[l][m].push_back(static_cast<double>(Switches(c[l][m].pid) - before[l][m]) / seconds);
        End(c[l][m]);
      }
  }
  // Showing 1 MiB: each link's rounds beside stdio's of the same round.
  const std::string file = scratch + "/mebibyte.asc";
  // Written here again, though the display figure makes the same file, because a run may be
  // limited to this figure alone.
  std::ofstream(file, std::ios::binary) << Mebibyte(artLine);
  std::vector<double> shown[count][2];
  for (int round = 0; round < 5; ++round)
    for (int l = 0; l < count; ++l)
      for (int m = 0; m < 2; ++m) shown[l][m].push_back(LinkWriteCpu(links[l], file, modes[m]) / (1 << 20));
  // Key to echo, 1000 keys a link, in turns.
  std::vector<double> echo[count];
  {
    Child c[count];
    for (int l = 0; l < count; ++l) c[l] = OnLink(links[l], {MeasuredDoor(), "echo", "DOOR32.SYS"}, {modes[0].variable});
    SleepSeconds(0.3);
    for (Child& child : c) Drain(child.master);
    // Four turns of 250 keys make the 1000 samples of each link.
    for (int turn = 0; turn < 4; ++turn)
      for (int l = 0; l < count; ++l) {
        std::vector<double> some = EchoLatencies(c[l], "a", 250, true);
        echo[l].insert(echo[l].end(), some.begin(), some.end());
      }
    for (Child& child : c) End(child);
  }
  for (int l = 1; l < count; ++l) {
    for (int m = 0; m < 2; ++m) {
      std::vector<double> ratios;
      // Each link is divided by stdio in the same round and the same mode, so a slow round moves
      // both parts of the ratio.
      for (std::size_t r = 0; r < shown[l][m].size(); ++r) ratios.push_back(shown[l][m][r] / shown[0][m][r]);
      const double ratio = Median(ratios);
      rows.push_back({std::string("CPU per byte of DisplayFile, 1 MiB on the ") + links[l] + " link, " + modes[m].name +
                          " mode",
                      Spread(shown[l][m], 1e9, "ns/byte", m == 0 ? 0 : 1),
                      "stdio on a pty " + Spread(shown[0][m], 1e9, "ns/byte", m == 0 ? 0 : 1),
                      Format("%.2fx (median of the rounds' ratios; %.2f-%.2f)", ratio,
                             *std::min_element(ratios.begin(), ratios.end()),
                             *std::max_element(ratios.begin(), ratios.end())),
                      "at most 1.2x", ratio <= 1.2});
      std::vector<double> idleRatios;
      for (std::size_t r = 0; r < idle[l][m].size(); ++r) idleRatios.push_back(idle[l][m][r] / idle[0][m][r]);
      const double idleRatio = Median(idleRatios);
      rows.push_back({std::string("CPU while the sample door waits, on the ") + links[l] + " link, " + modes[m].name +
                          " mode",
                      Spread(idle[l][m], 1e-6, "ms/s", 3) + Format("; %.1f wake-ups/s", Median(wakes[l][m])),
                      "stdio on a pty " + Spread(idle[0][m], 1e-6, "ms/s", 3) +
                          Format("; %.1f wake-ups/s", Median(wakes[0][m])),
                      Format("%.2fx (median of the rounds' ratios; %.2f-%.2f)", idleRatio,
                             *std::min_element(idleRatios.begin(), idleRatios.end()),
                             *std::max_element(idleRatios.begin(), idleRatios.end())),
                      m == 0 ? "at most 1.2x" : "at most 1.2x, and at most 2 wake-ups/s",
                      idleRatio <= 1.2 && (m == 0 || Median(wakes[l][m]) <= 2)});
    }
    // In milliseconds: how much later the median echo comes than on the pty. The allowance is a
    // fixed time, not a ratio, as the base value is itself small.
    const double above = (Median(echo[l]) - Median(echo[0])) * 1000;
    rows.push_back({std::string("key to echo of GetLine on the ") + links[l] + " link (median, 99th percentile)",
                    Format("%.3f ms, %.3f ms", Median(echo[l]) * 1000, Percentile(echo[l], 0.99) * 1000),
                    Format("stdio on a pty %.3f ms, %.3f ms", Median(echo[0]) * 1000, Percentile(echo[0], 0.99) * 1000),
                    Format("%+.3f ms", above), "median at most +0.6 ms", above <= 0.6});
  }
}

}  // namespace

// A pair of runs, side by side in every round: `measured` against its
// `baseline`, each round's ratio to the same round's baseline.
void SideBySide(const std::string& figure, const std::vector<std::string>& measured,
                const std::vector<std::string>& baseline, const std::string& baselineName,
                const std::vector<std::string>& environment, double perUnit, const char* unit, double target) {
  // perUnit is the number of bytes or lines in the work, so the samples are CPU seconds per unit,
  // which 1e9 turns into nanoseconds. Both commands must do the same amount of work and get the
  // same environment; seven rounds leave a true middle value for the median.
  std::vector<double> got, base, ratios;
  for (int round = 0; round < 7; ++round) {
    // The baseline runs first and the measured command straight after it, so the two parts of a
    // ratio are close together in time.
    base.push_back(WriteCpu(baseline, true, environment) / perUnit);
    got.push_back(WriteCpu(measured, true, environment) / perUnit);
    ratios.push_back(got.back() / base.back());
  }
  const double ratio = Median(ratios);
  rows.push_back({figure, Spread(got, 1e9, unit, 1), baselineName + " " + Spread(base, 1e9, unit, 1),
                  Format("%.3fx (median of the rounds' ratios; %.3f-%.3f)", ratio, Least(ratios),
                         *std::max_element(ratios.begin(), ratios.end())),
                  Format("at most %.2fx", target), ratio <= target});
}

// The log: DoorLog's cost per line to a file, against the same lines
// appended with one write() each.
void LogCost() {
  const std::string file = scratch + "/door.log";
  std::vector<double> door, base, ratios;
  constexpr int lines = 20000;
  for (int round = 0; round < 7; ++round) {
    // Both programs append to the same name. Removing the file before each run makes both begin
    // with an empty one, and neither adds to what the other left.
    std::remove(file.c_str());
    base.push_back(WriteCpu({Baseline("baseline_append"), file, std::to_string(lines)}, true) / lines);
    std::remove(file.c_str());
    // The log's path is given through the environment and the number of lines as the job's
    // argument. Start-up is in the CPU time of both programs and is spread over the 20000 lines.
    door.push_back(WriteCpu({MeasuredDoor(), "log", "DOOR32.SYS", std::to_string(lines)}, true,
                            {"DOORKIT_LOG=" + file}) /
                   lines);
    ratios.push_back(door.back() / base.back());
  }
  rows.push_back({"CPU per DoorLog line, 20000 lines appended to a file", Spread(door, 1e9, "ns/line", 0),
                  "write() of the same lines " + Spread(base, 1e9, "ns/line", 0),
                  Format("%.2fx (median of the rounds' ratios; %.2f-%.2f)", Median(ratios), Least(ratios),
                         *std::max_element(ratios.begin(), ratios.end())),
                  "none (one write per line, as its baseline)", true});
}

// Screens: the kept screen's cost, art without its record, the adding
// writer.
void ScreenCost() {
  // file holds a mebibyte of art alone. The second file has the same art followed by a record, so
  // that showing its art should send the same bytes as showing the first file whole.
  const std::string file = scratch + "/screen.ans";
  const std::string art = scratch + "/screen-art.ans";
  {
    const std::string all = Mebibyte("\x1b[1;33m\x1b[44m-=#=- a line of \xDB\xB2\xB1 text art, with colour -=#=-\x1b[0m\r\n");
    std::ofstream(file, std::ios::binary) << all;
    // 7 characters and 121 spaces make 128, the length of a SAUCE record. The byte 0x1A before it
    // in the file marks the end of the text.
    const std::string record = "SAUCE00" + std::string(121, ' ');
    std::ofstream(art, std::ios::binary) << all << '\x1a' << record;
  }
  const std::string door = MeasuredDoor();
  for (const Mode& mode : modes) {
    // Three pairs for each mode, the second command of each being the baseline: the kept screen
    // beside none, the art beside the plain file, the adding writer beside the plain one. The
    // limits of 1.5, 1.05 and 1.1 apply to the median ratio.
    SideBySide(std::string("CPU per byte of DisplayFile to a pty with the screen kept, ") + mode.name,
               {door, "kept", "DOOR32.SYS", file}, {door, "display", "DOOR32.SYS", file}, "not kept",
               {mode.variable}, 1 << 20, "ns/byte", 1.5);
    SideBySide(std::string("CPU per byte of DisplayArt (the art of a file with a SAUCE record) to a pty, ") + mode.name,
               {door, "art", "DOOR32.SYS", art}, {door, "display", "DOOR32.SYS", file}, "DisplayFile of the art alone",
               {mode.variable}, 1 << 20, "ns/byte", 1.05);
    SideBySide(std::string("CPU per line of PipeWriteAddingLn, 20000 coloured lines to a pty, ") + mode.name,
               {door, "adding", "DOOR32.SYS", "20000"}, {door, "pipe", "DOOR32.SYS", "20000"}, "PipeWriteLn",
               {mode.variable}, 20000, "ns/line", 1.1);
  }
}

// The peak resident memory (VmHWM) of a process so far.
long HighWaterKib(pid_t pid) {
  // Like PeakKib's reading, but for a process the caller already runs and goes on using. Returns
  // -1 when the line is missing.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long kib = -1;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) kib = std::atol(line.c_str() + 6);
  return kib;
}

// The example door on a pty that reports a window of 20000 by 20000 cells
// against one of 80 by 24, side by side in every round: the time from the
// start to its menu, and its peak memory there.
void WindowCost() {
  const std::string dir = scratch + "/tavern";
  mkdir(dir.c_str(), 0755);
  symlink((source + "/examples/tavern/art").c_str(), (dir + "/art").c_str());
  symlink((source + "/examples/tavern/tavern.ini").c_str(), (dir + "/tavern.ini").c_str());
  const std::vector<std::string> tavern = {build + "/tavern", scratch + "/DOOR32.SYS"};
  // The sysop has decided the character set and the terminal: no probe to
  // wait for.
  const std::vector<std::string> environment = {"DOORKIT_UTF8=0", "DOORKIT_TERMINAL=other"};
  std::vector<double> time[2], ratios;
  std::vector<long> memory[2];
  // Used for the rows. The columns follow from it: 24 rows go with 80 columns, and 20000 rows with
  // 20000 columns. Index 0 is the baseline.
  const int sizes[2] = {24, 20000};
  // A start takes a few milliseconds: many rounds, and the median ratio.
  for (int round = 0; round < 41; ++round) {
    for (int s = 0; s < 2; ++s) {
      // Unlike FirstByte, the clock here starts before the pty is made, and it does so for both
      // sizes, so the ratio is fair.
      const double start = Now();
      Child child = OnPty(tavern, dir, false, environment, sizes[s], sizes[s] == 24 ? 80 : sizes[s]);
      ReadUntil(child.master, "Leave the tavern");
      time[s].push_back(Now() - start);
      // Read while the door waits at its menu and before End. A door that kept memory for each
      // reported cell would need 400 million of them, which would show here at once.
      memory[s].push_back(HighWaterKib(child.pid));
      End(child);
    }
    ratios.push_back(time[1].back() / time[0].back());
  }
  const auto least = [](const std::vector<long>& v) { return *std::min_element(v.begin(), v.end()); };
  const auto most = [](const std::vector<long>& v) { return *std::max_element(v.begin(), v.end()); };
  const double ratio = Median(ratios);
  rows.push_back({"the example door's start to its menu on a pty reporting 20000 by 20000 cells",
                  Spread(time[1], 1e3, "ms", 2), "80 by 24 " + Spread(time[0], 1e3, "ms", 2),
                  Format("%.3fx (median of the rounds' ratios; %.3f-%.3f)", ratio, Least(ratios),
                         *std::max_element(ratios.begin(), ratios.end())),
                  "at most 1.1x", ratio <= 1.1});
  // The least peak of each size is compared, as the steadiest value, and the larger window may
  // cost at most 1024 KiB more.
  const long extra = least(memory[1]) - least(memory[0]);
  rows.push_back({"the example door's peak memory at its menu, 20000 by 20000 cells",
                  Format("%.0f KiB (%.0f-%.0f)", static_cast<double>(least(memory[1])),
                         static_cast<double>(least(memory[1])), static_cast<double>(most(memory[1]))),
                  Format("80 by 24 %.0f KiB (%.0f-%.0f)", static_cast<double>(least(memory[0])),
                         static_cast<double>(least(memory[0])), static_cast<double>(most(memory[0]))),
                  Format("%+.0f KiB", static_cast<double>(extra)), "at most +1024 KiB", extra <= 1024});
}

// Seconds from the start of `argv` on a pty to `ready`, its terminal
// answering the first request for the cursor's position with `answer`.
double TimeToScreen(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& environment, const std::string& answer, const std::string& ready) {
  // Plays the caller's terminal while it waits for the ready text. Returns the elapsed seconds, or
  // a little over 10 when the text does not come; nothing else tells a timeout from a slow start.
  const double start = Now();
  Child child = OnPty(argv, dir, false, environment);
  std::string got;
  // got keeps all the output, so the request would be found again on each later pass. The flag
  // makes the terminal answer it once.
  bool answered = false;
  char buffer[65536];
  while (got.find(ready) == std::string::npos && Now() < start + 10) {
    pollfd p{child.master, POLLIN, 0};
    poll(&p, 1, 10);
    const ssize_t n = read(child.master, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    // This sequence asks the terminal for the cursor's position. An empty answer writes nothing,
    // which is how a terminal that stays silent is played.
    if (!answered && got.find("\x1b[6n") != std::string::npos) {
      answered = true;
      if (write(child.master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) std::abort();
    }
  }
  const double seconds = Now() - start;
  End(child);
  return seconds;
}

// The caller's terminal: the probe's extra request answered, and the
// console's model of the end of a row for CTerm, beside the same without.
// With DOOR_FIGURES_BASELINE naming another build of the kit, its example
// door is started in the same rounds (its terminal answering the position
// alone, as before the request).
void TerminalCost() {
  const std::string dir = scratch + "/tavern";
  mkdir(dir.c_str(), 0755);
  symlink((source + "/examples/tavern/art").c_str(), (dir + "/art").c_str());
  symlink((source + "/examples/tavern/tavern.ini").c_str(), (dir + "/tavern.ini").c_str());
  struct Terminal {
    const char* name;
    std::string answer;  // to the probe, CP437 found either way
  };
  // Each answer ends with the same position report, row 1, column 3; the second and third put a
  // reply to the attributes request before it. Entry 0 is the one the others are compared with.
  const Terminal terminals[] = {
      {"the position alone (a terminal that ignores the attributes request)", "\x1b[1;3R"},
      {"as CTerm 1.332", "\x1b[=67;84;101;114;109;1;332c\x1b[1;3R"},
      {"as libvterm", "\x1b[?1;2c\x1b[1;3R"},
  };
  const char* baselineBuild = std::getenv("DOOR_FIGURES_BASELINE");
  // Slots 0 to 2 belong to the terminals above. Slot 3 belongs to the other build's door and stays
  // empty when none is named.
  std::vector<double> time[4];
  for (int round = 0; round < 41; ++round) {
    for (int t = 0; t < 3; ++t)
      time[t].push_back(TimeToScreen({build + "/tavern", scratch + "/DOOR32.SYS"}, dir, {}, terminals[t].answer,
                                     "Leave the tavern"));
    if (baselineBuild != nullptr)
      time[3].push_back(TimeToScreen({std::string(baselineBuild) + "/tavern", scratch + "/DOOR32.SYS"}, dir, {},
                                     terminals[0].answer, "Leave the tavern"));
  }
  const auto middle = [](const std::vector<double>& v) {
    return Format("%.3f ms (middle half %.3f-%.3f)", Median(v) * 1e3, Percentile(v, 0.25) * 1e3,
                  Percentile(v, 0.75) * 1e3);
  };
  for (int t = 1; t < 3; ++t) {
    std::vector<double> extra;
    // Differences are taken within a round, so slow drifts of the machine cancel out. The median
    // of them, not the difference of two medians, is tested against 1 ms.
    for (std::size_t r = 0; r < time[t].size(); ++r) extra.push_back(time[t][r] - time[0][r]);
    const double cost = Median(extra);
    rows.push_back({std::string("the example door's start to its menu, the probe answered ") + terminals[t].name,
                    middle(time[t]), "answered with " + std::string(terminals[0].name) + " " + middle(time[0]),
                    Format("%+.3f ms (median of the rounds' differences; middle half %+.3f to %+.3f)", cost * 1e3,
                           Percentile(extra, 0.25) * 1e3, Percentile(extra, 0.75) * 1e3),
                    "under 1 ms", cost < 1e-3});
  }
  if (baselineBuild != nullptr) {
    std::vector<double> extra;
    // Here the baseline is the other build's door, answered with the position alone, so the
    // difference covers the longer answer as well as what changed between the two builds.
    for (std::size_t r = 0; r < time[1].size(); ++r) extra.push_back(time[1][r] - time[3][r]);
    rows.push_back({"the example door's start to its menu, the probe answered as CTerm 1.332", middle(time[1]),
                    "the baseline build's, its probe answered with the position " + middle(time[3]),
                    Format("%+.3f ms (median of the rounds' differences; middle half %+.3f to %+.3f)",
                           Median(extra) * 1e3, Percentile(extra, 0.25) * 1e3, Percentile(extra, 0.75) * 1e3),
                    "under 1 ms", Median(extra) < 1e-3});
  }

  // The console's model of CTerm's end of a row (the sysop's word that the
  // caller's terminal is CTerm) against the model of xterm's.
  const std::string file = scratch + "/mebibyte.asc";
  std::ofstream(file, std::ios::binary) << Mebibyte(artLine);
  for (const Mode& mode : modes) {
    // The same display with and without the terminal stated to be CTerm, run in turns. The bytes
    // of the file are the same, so the ratio shows what the other row-end model costs.
    std::vector<double> on, off, ratios;
    for (int round = 0; round < 7; ++round) {
      off.push_back(WriteCpu({MeasuredDoor(), "display", "DOOR32.SYS", file}, true, {mode.variable}) / (1 << 20));
      on.push_back(WriteCpu({MeasuredDoor(), "display", "DOOR32.SYS", file}, true,
                            {mode.variable, "DOORKIT_TERMINAL=cterm"}) /
                   (1 << 20));
      ratios.push_back(on.back() / off.back());
    }
    const double ratio = Median(ratios);
    rows.push_back({std::string("CPU per byte of DisplayFile, 1 MiB to a pty, ") + mode.name +
                        " mode, the caller's terminal CTerm",
                    Spread(on, 1e9, "ns/byte", 1), "the terminal not known " + Spread(off, 1e9, "ns/byte", 1),
                    Format("%.3fx (median of the rounds' ratios; %.3f-%.3f)", ratio, Least(ratios),
                           *std::max_element(ratios.begin(), ratios.end())),
                    "at most 1.05x", ratio <= 1.05});
  }
}

// BBSDEV.DRP against DOOR32.SYS: the sample door's start to its first
// byte, and the example door's start to its menu, where the file has told
// what the probe would ask.
void BbsDevCost() {
  // FirstByte starts the door in the driver's directory, and both drop files are given by relative
  // names.
  if (chdir(scratch.c_str()) != 0) std::abort();
  Caller caller;
  caller.alias = "jcaller";
  caller.name = "Jane Caller";
  caller.minutes = 600;
  caller.logoff = LogoffIn(600);
  // The same caller as in the DOOR32.SYS that main wrote, with 600 minutes, so that the two starts
  // differ in the format of the file.
  std::ofstream(scratch + "/BBSDEV.DRP") << DropFileText(DropFormat::bbsDev, caller);
  std::vector<double> bbsDev, door32, ratios;
  for (int run = 0; run < 200; ++run) {
    door32.push_back(FirstByte({Door(), "DOOR32.SYS"}, modes[0].variable));
    bbsDev.push_back(FirstByte({Door(), "BBSDEV.DRP"}, modes[0].variable));
    // One ratio per run, from two starts made one after the other. The verdict takes the median of
    // the 200.
    ratios.push_back(bbsDev.back() / door32.back());
  }
  const auto middle = [](const std::vector<double>& v) {
    return Format("%.3f ms (middle half %.3f-%.3f)", Median(v) * 1e3, Percentile(v, 0.25) * 1e3,
                  Percentile(v, 0.75) * 1e3);
  };
  const double ratio = Median(ratios);
  rows.push_back({"start-up on a pty of the sample door, process start to the first byte, from BBSDEV.DRP",
                  middle(bbsDev), "from DOOR32.SYS " + middle(door32),
                  Format("%.3fx (median of the rounds' ratios; middle half %.3f-%.3f)", ratio,
                         Percentile(ratios, 0.25), Percentile(ratios, 0.75)),
                  "at most 1.1x", ratio <= 1.1});

  const std::string dir = scratch + "/tavern";
  mkdir(dir.c_str(), 0755);
  symlink((source + "/examples/tavern/art").c_str(), (dir + "/art").c_str());
  symlink((source + "/examples/tavern/tavern.ini").c_str(), (dir + "/tavern.ini").c_str());
  // Started without an argument: the drop file is named by the variable in named instead.
  const std::vector<std::string> fromFile = {build + "/tavern"};
  const std::vector<std::string> fromDoor32 = {build + "/tavern", scratch + "/DOOR32.SYS"};
  const std::vector<std::string> named = {"BBSDEV_DRP=" + scratch + "/BBSDEV.DRP"};
  std::vector<double> told, answered, silent, savedAnswered, savedSilent;
  for (int round = 0; round < 21; ++round) {
    // The answer is empty because the file has told the door what it would ask, and a request is
    // not expected. If the door did ask, it would have to wait, and the time would show it.
    told.push_back(TimeToScreen(fromFile, dir, named, "", "Leave the tavern"));
    answered.push_back(TimeToScreen(fromDoor32, dir, {}, "\x1b[1;3R", "Leave the tavern"));
    silent.push_back(TimeToScreen(fromDoor32, dir, {}, "", "Leave the tavern"));
    // Positive when the start from BBSDEV.DRP was the quicker one. The two sets of savings differ
    // in the terminal played for DOOR32.SYS: one answers at once, the other says nothing.
    savedAnswered.push_back(answered.back() - told.back());
    savedSilent.push_back(silent.back() - told.back());
  }
  rows.push_back({"the example door's start to its menu from BBSDEV.DRP (nothing to ask the terminal)", middle(told),
                  "from DOOR32.SYS, its probe answered at once " + middle(answered),
                  Format("%.3f ms saved (median of the rounds' differences; middle half %.3f-%.3f)",
                         Median(savedAnswered) * 1e3, Percentile(savedAnswered, 0.25) * 1e3,
                         Percentile(savedAnswered, 0.75) * 1e3),
                  "none (shown)", true});
  rows.push_back({"the example door's start to its menu from BBSDEV.DRP, a terminal that never answers", middle(told),
                  "from DOOR32.SYS, the probe waiting its 500 ms " + middle(silent),
                  Format("%.1f ms saved (median of the rounds' differences; middle half %.1f-%.1f)",
                         Median(savedSilent) * 1e3, Percentile(savedSilent, 0.25) * 1e3,
                         Percentile(savedSilent, 0.75) * 1e3),
                  "none (shown)", true});
}

// ---- The door's room ----

// A DOOR32.SYS for node `node`, in a directory of its own.
std::string RoomDrop(int node) {
  // The node number is part of the directory's name, since the file must be called DOOR32.SYS for
  // each node. Returns the path to hand to the door.
  const std::string dir = scratch + "/room-node" + std::to_string(node);
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/DOOR32.SYS") << DropFileText(
      DropFormat::door32, {.alias = "n" + std::to_string(node), .name = "Node Caller", .minutes = 600, .node = node});
  return dir + "/DOOR32.SYS";
}

// A measured door in the room of `data` (or in none, `alone`), waiting.
Child RoomDoor(int node, const std::string& data, const Mode& mode, bool alone = false) {
  // Returns after the door has said ready, so the caller can rely on it being in the room, or
  // alone, and waiting. The caller ends it with End.
  std::vector<std::string> argv = {MeasuredDoor(), "room", RoomDrop(node), data};
  if (alone) argv.push_back("alone");
  Child child = OnPty(argv, scratch, false, {mode.variable});
  ReadUntil(child.master, "ready");
  return child;
}

// Reads `fd` until `count` more bytes `wanted` have come, or 5 s.
bool ReadCount(int fd, char wanted, int& seen, int count) {
  // seen runs on across calls and count is the total wanted since the first one, so RoomCost asks
  // for k at its k-th key. Bytes that came early are counted at once, and the call that asks for
  // them returns without waiting. False means that 5 s passed first.
  const double end = Now() + 5;
  char bytes[512];
  while (seen < count && Now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) seen += bytes[i] == wanted;
  }
  return seen >= count;
}

void RoomCost() {
  const std::string data = scratch + "/room-data";
  mkdir(data.c_str(), 0755);
  // A key on node 1's terminal: its echo there (the baseline), and the
  // line it sends on node 2's screen.
  for (const Mode& mode : modes) {
    // Two doors, nodes 1 and 2, share the room's data directory. Keys go to the first; its own
    // screen gives the echo and the second door's screen gives the line.
    Child one = RoomDoor(1, data, mode), two = RoomDoor(2, data, mode);
    SleepSeconds(0.3);
    Drain(one.master);
    Drain(two.master);
    std::vector<double> echo, line, extra;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> gap(0.0, 0.003);
    // Running totals for ReadCount, one for each screen. They must live through the whole loop, as
    // the k-th key is matched with the k-th byte.
    int echoes = 0, lines = 0;
    for (int k = 1; k <= 1000; ++k) {
      SleepSeconds(gap(random));
      const double sent = Now();
      if (write(one.master, "a", 1) != 1) break;
      if (!ReadCount(one.master, 'a', echoes, k)) break;
      const double echoed = Now();
      // The closing bracket is what marks a line on the second screen, so the count holds as long
      // as each line brings one such character and nothing else does.
      if (!ReadCount(two.master, ']', lines, k)) break;
      const double shown = Now();
      echo.push_back(echoed - sent);
      line.push_back(shown - sent);
      // What the way to the other node takes beyond the echo. The line is looked for after the
      // echo has been read, so the value cannot be negative.
      extra.push_back(shown - echoed);
    }
    End(one);
    End(two);
    // A lost echo or line ends the loop early. The mode is then reported as not measured, since
    // figures from fewer keys would hide the loss.
    if (line.size() < 1000) {
      rows.push_back({std::string("a line to another node's screen, ") + mode.name + " mode",
                      "not measured: the line did not come", "", "", "", false});
      continue;
    }
    // Compares the pointers, which works because mode refers to an element of modes itself. The
    // goal is in seconds: 2 ms for the default mode, 5 ms for the efficient one.
    const double goal = mode.variable == modes[0].variable ? 2e-3 : 5e-3;
    rows.push_back({std::string("a key on one node to the line it sends on another node's screen, ") + mode.name +
                        " mode (1000 lines)",
                    Format("median %.3f ms, p99 %.3f ms, most %.3f ms", Median(line) * 1e3,
                           Percentile(line, 0.99) * 1e3, *std::max_element(line.begin(), line.end()) * 1e3),
                    Format("the key's own echo: median %.3f ms, p99 %.3f ms", Median(echo) * 1e3,
                           Percentile(echo, 0.99) * 1e3),
                    Format("%.3f ms after the echo (median; p99 %.3f ms)", Median(extra) * 1e3,
                           Percentile(extra, 0.99) * 1e3),
                    mode.variable == modes[0].variable ? "median under 2 ms" : "median under 5 ms",
                    Median(line) < goal});
  }
  // Wake-ups of an efficient door in the room: with no lines, and with ten
  // a second, beside the same door in no room, all in the same window.
  std::vector<double> quiet, busy, alone, busyCpu, quietCpu;
  for (int round = 0; round < 5; ++round) {
    // Node 10 sends, 11 and 12 are in the room, and 13 runs alone as the baseline. All four are
    // efficient doors.
    Child sender = RoomDoor(10, data, modes[1]), listener = RoomDoor(11, data, modes[1]),
          idle = RoomDoor(12, data, modes[1]), lone = RoomDoor(13, data, modes[1], true);
    SleepSeconds(0.3);
    // Ten lines a second to the room: the sender's keys. The idle room
    // member hears them too; the listener's figure is the busy one, and
    // a second round without keys gives the quiet one.
    long long before[3] = {Switches(listener.pid), Switches(idle.pid), Switches(lone.pid)};
    long long cpuBefore = CpuNs(listener.pid);
    double start = Now();
    // 30 keys at intervals of 0.1 s, about 3 s and ten lines a second. The screens are drained on
    // each turn, so that no door blocks on a full pty.
    for (int k = 0; k < 30; ++k) {
      if (write(sender.master, "b", 1) != 1) break;
      SleepSeconds(0.1);
      Drain(sender.master);
      Drain(listener.master);
      Drain(idle.master);
    }
    double seconds = Now() - start;
    busy.push_back(static_cast<double>(Switches(listener.pid) - before[0]) / seconds);
    busyCpu.push_back(static_cast<double>(CpuNs(listener.pid) - cpuBefore) / seconds);
    // The lone door is sampled in the busy window, while the others work, and serves as the
    // baseline for both rows.
    alone.push_back(static_cast<double>(Switches(lone.pid) - before[2]) / seconds);
    // Second window, no keys: the idle member's counters are taken anew, because the lines of the
    // first window have already added to them.
    before[1] = Switches(idle.pid);
    cpuBefore = CpuNs(idle.pid);
    start = Now();
    SleepSeconds(3);
    seconds = Now() - start;
    quiet.push_back(static_cast<double>(Switches(idle.pid) - before[1]) / seconds);
    quietCpu.push_back(static_cast<double>(CpuNs(idle.pid) - cpuBefore) / seconds);
    for (Child* c : {&sender, &listener, &idle, &lone}) End(*c);
  }
  rows.push_back({"wake-ups per second of an efficient door waiting in a room, no lines coming",
                  Spread(quiet, 1, "/s", 1) + "; CPU " + Spread(quietCpu, 1e-6, "ms/s", 3),
                  "the same door in no room " + Spread(alone, 1, "/s", 1),
                  Format("%.1f beyond the door in no room (medians)", Median(quiet) - Median(alone)),
                  "one a second (at most 2/s)", Median(quiet) <= 2.0});
  rows.push_back({"wake-ups per second of an efficient door waiting in a room, 10 lines a second coming",
                  Spread(busy, 1, "/s", 1) + "; CPU " + Spread(busyCpu, 1e-6, "ms/s", 3),
                  "the same door in no room " + Spread(alone, 1, "/s", 1),
                  Format("%.1f beyond the door in no room, for 10 lines a second (medians)",
                         Median(busy) - Median(alone)),
                  "one a second plus one a line (at most 12/s)", Median(busy) <= 12.0});
  // 100 efficient doors waiting in one room, beside 100 in none.
  std::vector<double> inRoom, inNone;
  for (int round = 0; round < 2; ++round) {
    // The same job and the same number of doors, once in the shared room and once alone. The first
    // hundred are ended before the next start.
    for (const bool joined : {true, false}) {
      std::vector<Child> children;
      std::vector<pid_t> pids;
      for (int node = 1; node <= 100; ++node) {
        // Nodes 101 to 200, so each door has a drop file and a number of its own. The lone doors
        // also get another data path, away from the room's files.
        children.push_back(RoomDoor(100 + node, data + (joined ? "" : "-none"), modes[1], !joined));
        pids.push_back(children.back().pid);
      }
      SleepSeconds(0.5);
      (joined ? inRoom : inNone).push_back(CpuPerSecond(pids, 3));
      for (Child& c : children) End(c);
    }
  }
  const double ratio = Least(inRoom) / Least(inNone);
  rows.push_back({"100 efficient doors waiting together in one room: total CPU", Spread(inRoom, 1e-6, "ms/s", 2),
                  "100 of the same doors in no room " + Spread(inNone, 1e-6, "ms/s", 2), Format("%.2fx", ratio),
                  "at most 1.2x", ratio <= 1.2});
}

// ---- CTerm's fonts ----

// A SAUCE record naming `font` for 80-column ANSI art.
std::string SauceNaming(const std::string& font) {
  // Built field by field to the 128 bytes of a SAUCE record: 7 + 75 + 8 + 4 + 6 + 6 + 22. The
  // literals with zero bytes are given with their lengths, because a string made from a plain
  // literal would stop at the first zero and shift the fields after it.
  std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20261224" + std::string("\x10\x00\x00\x00", 4);
  record += std::string("\x01\x01\x50\x00\x19\x00", 6) + std::string(6, '\0');
  std::string field = font;
  // The font's name takes the last 22 bytes: shorter names are filled with zeros, longer ones cut.
  field.resize(22, '\0');
  return record + field;
}

// The bytes `argv` writes to a file, run to its end.
std::size_t BytesWritten(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  // Sends the program's output to a file in scratch, overwritten by each call, and returns its
  // size after the program has ended. The size is 0 if the file cannot be examined.
  const std::string out = scratch + "/written.out";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  DoorProcess door;
  door.command = argv;
  door.workDir = scratch;
  door.environment = environment;
  door.output = fd;
  door.wrapped = false;
  const pid_t pid = StartDoor(door);
  // The program has its own descriptor by now, so the driver can close its copy.
  close(fd);
  waitpid(pid, nullptr, 0);
  struct stat info{};
  return stat(out.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// A mebibyte of art shown by DisplayArt to a CTerm caller in the Amiga's
// Topaz its record names, beside the same art whose record names the PC's
// font (nothing to choose), 15 rounds each, efficient mode.
void FontCost() {
  // The two files hold the same art and differ in the font their record names, so a difference in
  // CPU or bytes comes from choosing the font and putting the old one back.
  const std::string art = Mebibyte(artLine);
  const std::string topaz = scratch + "/topaz.ans", vga = scratch + "/vga.ans";
  std::ofstream(topaz, std::ios::binary) << art << '\x1a' << SauceNaming("Amiga Topaz 1+");
  std::ofstream(vga, std::ios::binary) << art << '\x1a' << SauceNaming("IBM VGA");
  const std::vector<std::string> environment = {"DOORKIT_EFFICIENT=1", "DOORKIT_TERMINAL=cterm"};
  std::vector<double> inFont, plain;
  for (int round = 0; round < 15; ++round) {
    inFont.push_back(WriteCpu({MeasuredDoor(), "art", "DOOR32.SYS", topaz}, true, environment) / (1 << 20));
    plain.push_back(WriteCpu({MeasuredDoor(), "art", "DOOR32.SYS", vga}, true, environment) / (1 << 20));
  }
  // One extra run of each file gives the difference in output. Unlike CPU time, it does not need
  // many rounds.
  const std::size_t more = BytesWritten({MeasuredDoor(), "art", "DOOR32.SYS", topaz}, environment) -
                           BytesWritten({MeasuredDoor(), "art", "DOOR32.SYS", vga}, environment);
  rows.push_back({"CPU per byte of DisplayArt to CTerm, 1 MiB of art in the Amiga Topaz its record names",
                  Spread(inFont, 1e9, "ns/byte", 1), "the same art in the PC's font " + Spread(plain, 1e9, "ns/byte", 1),
                  Format("%.2fx; %.0f bytes more (the font chosen, and the PC's put back)", Least(inFont) / Least(plain),
                         static_cast<double>(more)),
                  "none (shown)", true});
}

// ---- The league ----

// `argv` started in `dir`, its standard streams /dev/null.
pid_t StartQuiet(const std::vector<std::string>& argv, const std::string& dir) {
  // Gives the program no descriptors and no terminal. The caller must reap the returned pid.
  DoorProcess program;
  program.command = argv;
  program.workDir = dir;
  program.wrapped = false;
  return StartDoor(program);
}

// CPU seconds (user and system) of `argv` run in `dir` to its end.
double RunCpu(const std::vector<std::string>& argv, const std::string& dir) {
  // Waits for the end and returns the CPU time, that of children the program itself waited for
  // included. A signal or a non-zero exit gives -1, which the callers can find with Least: one
  // failed round makes the least of the rounds negative.
  const pid_t pid = StartQuiet(argv, dir);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string LeagueSender() {
  // Prefers the program built beside the bench and falls back on the one in the tests' folder,
  // without checking that the latter exists.
  const std::string bench = build + "/bench/league_sender";
  return access(bench.c_str(), X_OK) == 0 ? bench : build + "/tests/league_sender";
}

// A board of the league that receives (node 2 of three): its mailer's
// folders, and the example door installed in door/ with the league in its
// tavern.ini.
std::string LeagueBoard(const std::string& root, int node) {
  const std::string dir = root + "/board" + std::to_string(node);
  // The empty string comes first and makes the board's own directory, which the others need as
  // their parent.
  for (const char* sub : {"", "/outbound", "/inbound", "/door"}) mkdir((dir + sub).c_str(), 0755);
  symlink((source + "/examples/tavern/art").c_str(), (dir + "/door/art").c_str());
  std::ofstream ini(dir + "/door/tavern.ini");
  // Writes this board's number and folders. The number and game must agree with what LeagueSender
  // is given in LeagueCost, 7 and season 1, and so must the key.
  ini << "[league]\nnumber = 7\nnode = " << node << "\ngame = season 1\nkey = the league's key\noutbound = " << dir
      << "/outbound\nzone = 21\ninbound = " << dir << "/inbound\n";
  // The three boards get the addresses 21:1/100, 21:1/200 and 21:1/300.
  for (int n = 1; n <= 3; ++n) ini << "node" << n << " = 21:1/" << n * 100 << " Board " << n << "\n";
  // Closing writes the buffered text out before the mode is changed and before a door reads the
  // settings.
  ini.close();
  // With 0640 the file, which holds the league's key, cannot be read by other users.
  chmod((dir + "/door/tavern.ini").c_str(), 0640);
  return dir;
}

// What `net` carried from each board, per line: the figure's words.
std::string PerLine(LeagueNet& net, const std::vector<int>& boards, int lines) {
  // Adds up what the given boards sent and divides by lines times boards, so the result is the
  // average for one board and one line. Both factors must be at least 1.
  double packets = 0, bytes = 0;
  for (const int b : boards) {
    packets += net.packetsSent[b];
    bytes += static_cast<double>(net.bytesSent[b]);
  }
  const double per = lines * static_cast<double>(boards.size());
  return Format("%.1f packets, %.0f bytes", packets / per, bytes / per);
}

// A league of `boards` on the loopback (two hubs, the others on them), a
// line to every board sent from `senders` boards at once, `rounds` times:
// each line's time to every wall, what the senders and the hubs carried
// per line, and the CPU of each maintenance run, the league's one packet
// down the tree beside a copy to each board.
void LeagueAcross(const std::string& root, const std::string& binkdPath, int boards, int rounds, int senders) {
  // What is gathered for one way of sending, over the rounds. copies selects the way and is handed
  // to LeagueNet; everywhere starts true and is cleared by the first thing that goes wrong.
  struct Form {
    const char* name;
    bool copies;
    std::vector<double> times, cpu;
    std::string atSender, atHubs;
    bool everywhere = true;
  } forms[] = {{"one packet down the tree", false, {}, {}, "", "", true},
               {"a copy to each board", true, {}, {}, "", "", true}};
  // The senders: spokes of each hub in turn, and a hub among them.
  std::vector<int> from;
  // Spreads the senders over the boards by integer division, with hub 1 as the third. 50 boards
  // and 5 senders give 3, 12, 1, 31 and 40. A league of three has one spoke, so the list is
  // replaced by board 3 below.
  for (int k = 0; static_cast<int>(from.size()) < senders; ++k) from.push_back(k == 2 ? 1 : 3 + k * (boards - 3) / senders);
  if (boards == 3) from = {3};
  for (Form& form : forms) {
    for (int round = 0; round < rounds; ++round) {
      // Each form and round has its own directory, such as net50t0 or net3c4, so no board finds
      // packets or walls of an earlier run.
      const std::string r = root + "/net" + std::to_string(boards) + (form.copies ? "c" : "t") + std::to_string(round);
      std::system(("rm -rf " + r).c_str());
      mkdir(r.c_str(), 0755);
      LeagueNet net({boards, r, build + "/tavern", source + "/examples/tavern/art", binkdPath, form.copies});
      // A net that does not start clears the form's verdict and skips the round, which then adds
      // no times.
      if (!net.Start()) {
        form.everywhere = false;
        continue;
      }
      std::vector<std::string> texts;
      // sentAt is taken before the send, so its cost is in the time. doneAt holds -1 until the
      // line has been seen on the other walls.
      std::vector<double> sentAt, doneAt(from.size(), -1);
      for (const int b : from) {
        texts.push_back("a line from board " + std::to_string(b) + " in round " + std::to_string(round));
        sentAt.push_back(Now());
        if (!doorkit::SendLeaguePacketToAll(net.Settings(b), 1, texts.back())) form.everywhere = false;
      }
      bool failed = false;
      const double end = Now() + 120;
      std::size_t done = 0;
      // Until all lines have arrived or 120 s are over, the net is driven one pass at a time and
      // the walls are looked at after each. The times are therefore no finer than a pass and the
      // 20 ms pause.
      while (done < from.size() && Now() < end) {
        net.Pass(failed);
        for (std::size_t i = 0; i < from.size(); ++i) {
          if (doneAt[i] >= 0) continue;
          bool all = true;
          // A line has arrived when each board but its sender shows it once. A wall that has it
          // twice does not count as done.
          for (int node = 1; node <= boards && all; ++node)
            all = node == from[i] || net.OnWall(node, texts[i], from[i]) == 1;
          if (all) {
            doneAt[i] = Now();
            ++done;
            form.times.push_back(doneAt[i] - sentAt[i]);
          }
        }
        SleepSeconds(0.02);
      }
      if (failed || done < from.size()) form.everywhere = false;
      // Nothing more comes round; then every line is on every other wall once.
      for (int pass = 0; pass < 10; ++pass) {
        net.Pass(failed);
        SleepSeconds(0.1);
      }
      // The strict check at the end: 0 times on the sender's own wall, exactly once on each other.
      // A copy that came after the line was first complete is found here.
      for (std::size_t i = 0; i < from.size(); ++i)
        for (int node = 1; node <= boards; ++node)
          if (net.OnWall(node, texts[i], from[i]) != (node == from[i] ? 0 : 1)) form.everywhere = false;
      form.cpu.insert(form.cpu.end(), net.runSeconds.begin(), net.runSeconds.end());
      // The hubs, boards 1 and 2, are left out of the sending boards' average, because they also
      // carry what others sent.
      std::vector<int> spokes;
      for (const int b : from)
        if (b > 2) spokes.push_back(b);
      // Both texts are replaced in each round, so the rows show the last round that started.
      form.atSender = PerLine(net, spokes, 1);
      form.atHubs = PerLine(net, {1, 2}, static_cast<int>(from.size()));
    }
  }
  const auto times = [](const Form& f) {
    if (f.times.empty()) return std::string("never everywhere");
    return Format("median %.2f s (%.2f-%.2f)", Median(f.times), Least(f.times),
                  *std::max_element(f.times.begin(), f.times.end()));
  };
  const auto cpu = [](const Form& f) {
    if (f.cpu.empty()) return std::string("no run");
    return Format("median %.1f ms (%.1f-%.1f)", Median(f.cpu) * 1e3, Least(f.cpu) * 1e3,
                  *std::max_element(f.cpu.begin(), f.cpu.end()) * 1e3);
  };
  const std::string league = std::to_string(boards) + " boards";
  const std::string layout = boards == 3 ? " (board 3 on hub 1, hub 1 linked to hub 2)" : " (two hubs, " +
                                               std::to_string(boards - 2) + " boards on them), " +
                                               std::to_string(from.size()) + " boards sending at once";
  rows.push_back({"a league of " + league + layout + ": a line on every other board's wall, binkd rescanning each second",
                  times(forms[0]), forms[1].name + std::string(": ") + times(forms[1]), "", "none (shown)",
                  forms[0].everywhere && forms[1].everywhere});
  // The verdict reads the formatted text: it must begin with 1.0 packets. If no round started the
  // text is empty, and the row is not met.
  rows.push_back({league + ": what a sending board's mailer carries per line (its own lines)", forms[0].atSender,
                  forms[1].name + std::string(": ") + forms[1].atSender, "", "1 packet", forms[0].atSender.starts_with("1.0 ")});
  if (boards > 3)
    rows.push_back({league + ": what each hub's mailer carries per line sent", forms[0].atHubs,
                    forms[1].name + std::string(": ") + forms[1].atHubs, "", "none (shown)", true});
  rows.push_back({league + ": CPU of each board's maintenance run", cpu(forms[0]), forms[1].name + std::string(": ") + cpu(forms[1]),
                  "", "none (shown)", true});
}

void LeagueCost() {
  const std::string root = scratch + "/league";
  mkdir(root.c_str(), 0755);
  // Packets written and read: the door's league beside the baselines, 9
  // rounds of each, interleaved.
  std::vector<double> sent, batched, written, received, read, appended, taken;
  for (int round = 0; round < 9; ++round) {
    // A new directory in each round, so packet numbers, lists and walls begin from nothing and
    // each round does the same work.
    const std::string r = root + "/cpu" + std::to_string(round);
    std::system(("rm -rf " + r).c_str());
    for (const char* sub : {"", "/state", "/batch", "/outbound", "/plain", "/lines"}) mkdir((r + sub).c_str(), 0755);
    // The arguments are the state and outbound directories, the league's number, game and key, the
    // count of packets and the text of the line.
    const std::vector<std::string> sender = {LeagueSender(), r + "/state", r + "/outbound", "7", "season 1",
                                             "the league's key", "1000",
                                             "a line of the wall, of the length a caller writes"};
    sent.push_back(RunCpu(sender, r));
    std::vector<std::string> batch = sender;
    // The batch gets its own state directory, so its thousand packets are not numbered on from
    // those of the run before. The added word at the end selects the batch.
    batch[1] = r + "/batch";
    batch.push_back("batch");
    batched.push_back(RunCpu(batch, r));
    // 1000 files of 150 bytes in plain. The read baseline further down takes these files, so this
    // must come first.
    written.push_back(RunCpu({Baseline("baseline_files"), "write", r + "/plain", "1000", "150"}, r));
    // Board 2 receives the thousand: the example door's maintenance run.
    const std::string board = LeagueBoard(r, 2);
    // The sender's state lists the packets for board 2 here. They are moved by hand into the
    // board's inbound folder, in place of a mailer.
    const std::string listed = r + "/state/sent/2";
    if (DIR* dir = opendir(listed.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') {
          // The same packets as 1,000 files of their size for the baselines.
          std::ifstream in(listed + "/" + entry->d_name, std::ios::binary);
          // The copy is made before the rename, which takes the file away from here. It ends with
          // its statement, so it is closed by then.
          std::ofstream(r + "/lines/" + entry->d_name, std::ios::binary) << in.rdbuf();
          rename((listed + "/" + entry->d_name).c_str(), (board + "/inbound/" + entry->d_name).c_str());
        }
      closedir(dir);
    }
    // Has the file system written to the disk before the timed runs, so the writes of the
    // preparation are not left pending while they flush their own.
    std::system(("sync -f " + r).c_str());
    received.push_back(RunCpu({build + "/tavern", "--maintenance"}, board + "/door"));
    read.push_back(RunCpu({Baseline("baseline_files"), "read", r + "/plain"}, r));
    // The append run leaves its files in place, and the take run after it removes them, so the
    // order cannot be turned round.
    appended.push_back(RunCpu({Baseline("baseline_files"), "append", r + "/lines", r + "/all-lines"}, r));
    taken.push_back(RunCpu({Baseline("baseline_files"), "take", r + "/lines", r + "/taken-lines"}, r));
  }
  // RunCpu returns -1 for a run that failed, and a single one makes the least of its vector
  // negative. The rows then say so and are not met.
  const bool measured = Least(sent) >= 0 && Least(batched) >= 0 && Least(received) >= 0 && Least(written) >= 0 &&
                        Least(read) >= 0 && Least(appended) >= 0;
  const std::string safeWriter = "1,000 files of 150 bytes written beside, flushed and renamed " + Spread(written, 1e3, "ms", 1);
  rows.push_back({"CPU of a board sending 1,000 league packets a call each (each numbered, written whole, listed in the .flo)",
                  measured ? Spread(sent, 1e3, "ms", 1) : "not measured: a run failed", safeWriter,
                  Format("%.2fx", Least(sent) / Least(written)), "none (shown)", measured});
  // The batch has a target and the thousand single calls above have none; both are held against
  // the same baseline, a thousand files each flushed and renamed.
  rows.push_back({"CPU of a board sending 1,000 league packets in one batch (SendLeaguePackets)",
                  measured ? Spread(batched, 1e3, "ms", 1) : "not measured: a run failed", safeWriter,
                  Format("%.2fx", Least(batched) / Least(written)), "at most 1.5x",
                  measured && Least(batched) <= 1.5 * Least(written)});
  // The same received samples appear in this row and in the two after it, each time against
  // another baseline. The baselines differ in how much of a receiver's work they do, and so do the
  // limits.
  rows.push_back({"CPU of the example door's maintenance run receiving 1,000 packets (checked, in order, each on the wall once)",
                  measured ? Spread(received, 1e3, "ms", 1) : "not measured: a run failed",
                  "1,000 files read, each recorded by a safe write, removed " + Spread(read, 1e3, "ms", 1),
                  Format("%.2fx", Least(received) / Least(read)), "at most 1.5x",
                  measured && Least(received) <= 1.5 * Least(read)});
  // The receiver's whole job: what it took removed, never read again.
  rows.push_back({"the same maintenance run",
                  measured ? Spread(received, 1e3, "ms", 1) : "not measured: a run failed",
                  "1,000 files read, each appended to one file, flushed once, each removed " + Spread(taken, 1e3, "ms", 1),
                  Format("%.2fx", Least(received) / Least(taken)), "at most 3x",
                  measured && Least(received) <= 3 * Least(taken)});
  rows.push_back({"the same maintenance run",
                  measured ? Spread(received, 1e3, "ms", 1) : "not measured: a run failed",
                  "the same reader, its files left where they are (read again next time) " + Spread(appended, 1e3, "ms", 1),
                  Format("%.2fx", Least(received) / Least(appended)), "none (shown)", measured});

  // Lines across leagues carried by binkd, rescanning each second: three
  // boards in a row, then fifty.
  const std::string binkdPath = std::system("command -v binkd >/dev/null 2>&1") == 0 ? "binkd"
                                : access("/usr/sbin/binkd", X_OK) == 0                 ? "/usr/sbin/binkd"
                                                                                        : "";
  // Without the mailer the rows above still stand, and one row tells that the league's journey was
  // not measured.
  if (binkdPath.empty()) {
    rows.push_back({"a line from one board's wall to the others' through binkd", "not measured: no binkd", "", "", "",
                    false});
    return;
  }
  // Five rounds with three boards and one sender, then a single round with fifty boards and five
  // senders.
  LeagueAcross(root, binkdPath, 3, 5, 1);
  LeagueAcross(root, binkdPath, 50, 1, 5);
}

// ---- A change when the caller hangs up ----

// The door that saves (the tests' save_door), of this build, or of the
// build DOOR_FIGURES_BASELINE names (its save_door built on that kit).
std::string SaveDoor(const std::string& of) {
  // Returns the first of three places that holds an executable, or an empty string, which the
  // callers take to mean that the build has none.
  for (const char* where : {"/bench/save_door", "/tests/save_door", "/save_door"})
    if (access((of + where).c_str(), X_OK) == 0) return of + where;
  return "";
}

struct HangUpEnding {
  double seconds = -1;  // from the signal to the door's end
  bool kept = false;    // the save is in the file, and the exit handler's line
};

// `door` at its prompt in a directory of its own, made to save (a change
// of `ms` milliseconds) when `saving`, hung up on 80 ms later (or at once
// at its key wait): the time to its end, and what its file kept.
HangUpEnding HangUpWhile(const std::string& door, bool saving, double ms) {
  // The directory is made anew for each call, because the check at the end compares the whole
  // content of the file.
  const std::string dir = scratch + "/saving";
  std::system(("rm -rf " + dir).c_str());
  mkdir(dir.c_str(), 0755);
  const std::string file = dir + "/book.txt";
  Child child = OnPty({door, scratch + "/DOOR32.SYS", file, Format("%.0f", ms)}, dir);
  HangUpEnding ending;
  // ReadUntil does not report a timeout, so the text is searched for again. A door that did not
  // get ready is ended and gives -1 seconds and nothing kept.
  if (ReadUntil(child.master, "ready").find("ready") == std::string::npos) {
    End(child);
    return ending;
  }
  if (saving) {
    if (write(child.master, "s", 1) != 1) std::abort();
    // Waits until the door says it has begun, then 80 ms more, so that the signal falls inside the
    // save: with 200 ms about 120 ms of it are still to come.
    ReadUntil(child.master, "saving");
    SleepSeconds(0.08);
  }
  const double start = Now();
  kill(child.pid, SIGHUP);
  int status = 0;
  // Looks for the end every 0.2 ms, which is the resolution of the result, and gives up after 10
  // s. The output is drained so that the door's last writes cannot block it.
  while (waitpid(child.pid, &status, WNOHANG) == 0 && Now() - start < 10) {
    Drain(child.master);
    SleepSeconds(0.0002);
  }
  ending.seconds = Now() - start;
  // The loop above has reaped the process, so End, which would kill and wait for the pid again, is
  // not used.
  close(child.master);
  close(child.slave);
  std::ifstream in(file);
  const std::string kept((std::istreambuf_iterator<char>(in)), {});
  // The file must hold exactly what is expected: the exit handler's line, and before it the save
  // when one was under way. A torn, missing or repeated save fails the comparison.
  ending.kept = saving ? kept == "save 1\n[exit]\n" : kept == "[exit]\n";
  return ending;
}

void ChangeCost() {
  const char* baselineBuild = std::getenv("DOOR_FIGURES_BASELINE");
  const std::string door = SaveDoor(build);
  const std::string before = baselineBuild != nullptr ? SaveDoor(baselineBuild) : "";
  if (door.empty()) {
    rows.push_back({"a hang-up while the door saves", "not measured: no save_door in this build", "", "", "", false});
    return;
  }
  struct Kit {
    const char* name;
    std::string door;
  };
  // The first entry must be this kit: the rows recognise it by its address in the vector, and it
  // alone has a target to meet.
  std::vector<Kit> kits = {{"this kit", door}};
  if (!before.empty()) kits.push_back({"the baseline kit", before});
  for (const Kit& kit : kits) {
    std::vector<double> during, idle;
    int kept = 0, rounds = 15;
    for (int round = 0; round < rounds; ++round) {
      // The same door hung up on while it saves and while it waits. The second gives the time an
      // ending takes by itself, so the difference is what the save adds, at most about the 120 ms
      // left of it.
      const HangUpEnding saving = HangUpWhile(kit.door, true, 200);
      const HangUpEnding waiting = HangUpWhile(kit.door, false, 200);
      during.push_back(saving.seconds);
      idle.push_back(waiting.seconds);
      // A bool adds 0 or 1, so kept ends as the number of rounds whose save was complete.
      kept += saving.kept;
    }
    rows.push_back({std::string("hang-up to the door's end, ") + kit.name + ", SIGHUP 80 ms into a 200 ms save",
                    Format("median %.1f ms (%.1f-%.1f); the save kept in %.0f of ", Median(during) * 1e3,
                           Least(during) * 1e3, *std::max_element(during.begin(), during.end()) * 1e3, kept) +
                        std::to_string(rounds),
                    Format("at its key wait, saving nothing: median %.2f ms (%.2f-%.2f)", Median(idle) * 1e3,
                           Least(idle) * 1e3, *std::max_element(idle.begin(), idle.end()) * 1e3),
                    Format("%+.1f ms", (Median(during) - Median(idle)) * 1e3),
                    &kit == &kits.front() ? "every save kept, the end within the save's rest and the exit handler"
                                          : "none (the baseline, shown)",
                    &kit == &kits.front() ? kept == rounds : true});
  }
  // CPU per change of a small file, this kit's guard beside the baseline's.
  if (before.empty()) return;
  constexpr int changes = 400;
  std::vector<double> now, then, ratios;
  for (int round = 0; round < 9; ++round) {
    // Both doors run in each round, this kit's first, and the pointer decides which vector takes
    // the result.
    for (const std::string* which : {&door, &before}) {
      // Removes the data file and whatever is named after it, so each run starts with no file and
      // does the same 400 changes.
      std::system(("rm -f " + scratch + "/changed.txt*").c_str());
      const double cpu = RunCpu({*which, "changes", scratch + "/changed.txt", std::to_string(changes)}, scratch);
      (which == &door ? now : then).push_back(cpu / changes);
    }
    ratios.push_back(now.back() / then.back());
  }
  const double ratio = Median(ratios);
  rows.push_back({"CPU per change of a small data file (400 changes, each a line more)", Spread(now, 1e6, "us", 1),
                  "the baseline kit's " + Spread(then, 1e6, "us", 1),
                  Format("%.3fx (median of the rounds' ratios; %.3f-%.3f)", ratio, Least(ratios),
                         *std::max_element(ratios.begin(), ratios.end())),
                  "at most 1.05x", ratio <= 1.05});
}

// ---- Each board's start ----


// A listening loopback socket, and its port.
int LoopbackListener(int& port) {
  // Asks for port 0, which lets the kernel choose a free one, and reads the choice back into port.
  // The caller closes the returned socket.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) std::abort();
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Start to the first byte on `fd`, the door then ended.
double FirstByteOn(int fd, pid_t pid, double start) {
  // Waits up to 5 s for one byte and returns the time since start, which the caller took before
  // the spawn, or -1. It kills and reaps the process either way; the descriptor is left for the
  // caller to close.
  char byte;
  pollfd p{fd, POLLIN, 0};
  double at = -1;
  if (poll(&p, 1, 5000) > 0 && read(fd, &byte, 1) == 1) at = Now() - start;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return at;
}

// The sample door started as each board the tests play starts it, through
// the start scripts it is installed with, beside its plain start on a pty.
void BoardStarts() {
  // Spawn has no directory setting, so the started commands run in scratch. The paths handed to
  // them below are absolute.
  if (chdir(scratch.c_str()) != 0) std::abort();
  const std::string dir = scratch + "/boards-vornel1";
  mkdir(dir.c_str(), 0755);
  symlink(Door().c_str(), (dir + "/vornel1").c_str());
  std::ofstream(dir + "/zandrel.cfg") << "art/\n";
  // The start scripts are copied beside the link to the door, as an installation would place them,
  // and made executable, since a copy through streams does not carry the mode over.
  for (const char* script : {"wwiv.sh", "wwiv-socket.sh", "magicka.sh"}) {
    std::ifstream in(build + "/boards/vornel1/" + script, std::ios::binary);
    std::ofstream(dir + "/" + script, std::ios::binary) << in.rdbuf();
    chmod((dir + "/" + script).c_str(), 0755);
  }
  // mkdir makes one level at a time, so the folders are made from the outside in.
  mkdir((scratch + "/e").c_str(), 0755);
  mkdir((scratch + "/e/1").c_str(), 0755);
  mkdir((scratch + "/e/1/temp").c_str(), 0755);
  const std::string wwivDrop = scratch + "/e/1/temp/door32.sys";
  // Both drop files have eleven lines, but this one ends them with LF and the one for the other
  // board with CR LF.
  std::ofstream(wwivDrop) << "0\n6\n38400\nWWIV 5.9.0\n1\nJane Caller\njcaller\n255\n15240\n1\n1\n";
  mkdir((scratch + "/node1").c_str(), 0755);
  std::ofstream(scratch + "/node1/door32.sys")
      << "2\r\n4\r\n38400\r\nMagicka 0.9\r\n1\r\nJane Caller\r\njcaller\r\n50\r\n60\r\n1\r\n1\r\n";
  const std::string magicka = "MAGICKA_DIR=" + scratch;
  // A way of starting the door, measured by a call that returns seconds to the first byte, or -1.
  struct Start {
    const char* name;
    std::function<double()> measure;
  };
  // The lambdas capture by reference, so the strings above must stay alive until the last round,
  // which they do as locals of this function.
  const Start starts[] = {
      {"WWIV 5, a STDIO chain through wwiv.sh and bash",
       [&] { return FirstByte({"/bin/bash", "-c", dir + "/wwiv.sh " + wwivDrop}, nullptr); }},
      {"WWIV 5, a SOCK_PORT chain through wwiv-socket.sh (the door connects)",
       [&] {
         int port = 0;
         const int listener = LoopbackListener(port);
         const double start = Now();
         const pid_t pid = Spawn(
             {"/bin/bash", "-c", dir + "/wwiv-socket.sh " + std::to_string(port) + " " + wwivDrop}, -1, -1);
         pollfd incoming{listener, POLLIN, 0};
         // The door itself connects here, so the board's side waits up to 5 s for it. Without a
         // connection FirstByteOn is not called, and the process is killed and reaped just below
         // instead.
         const int connection = poll(&incoming, 1, 5000) > 0 ? accept(listener, nullptr, nullptr) : -1;
         const double at = connection >= 0 ? FirstByteOn(connection, pid, start) : -1;
         if (connection < 0) {
           kill(pid, SIGKILL);
           waitpid(pid, nullptr, 0);
         }
         if (connection >= 0) close(connection);
         close(listener);
         return at;
       }},
      {"Magicka, stdio = true through magicka.sh", [&] {
         return FirstByte({dir + "/magicka.sh", "1", "4"}, magicka.c_str());
       }},
      {"Magicka, stdio = false through system() and magicka.sh (the board's socket, the log as output)",
       [&] {
         int port = 0;
         const int listener = LoopbackListener(port);
         const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_in address{};
         address.sin_family = AF_INET;
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         address.sin_port = htons(static_cast<std::uint16_t>(port));
         if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
         const int board = accept(listener, nullptr, nullptr);
         const int log = open((scratch + "/magicka.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
         const double start = Now();
         // The accepted socket becomes descriptor 4 in the child, the number Spawn gives to a
         // passed one, and the script's second argument must name the same number. Standard output
         // goes to the log, so the first byte is looked for on the caller's socket.
         const pid_t pid = Spawn({"/bin/sh", "-c", dir + "/magicka.sh 1 4"}, -1, log, magicka.c_str(), board);
         const double at = FirstByteOn(caller, pid, start);
         for (int fd : {caller, board, log, listener}) close(fd);
         return at;
       }},
  };
  std::vector<double> plain;
  std::vector<std::vector<double>> times(std::size(starts));
  // The plain start and each board's start take turns in each of the 41 rounds, and the rows
  // compare their medians.
  for (int round = 0; round < 41; ++round) {
    plain.push_back(FirstByte({Door(), scratch + "/DOOR32.SYS"}, nullptr));
    for (std::size_t i = 0; i < std::size(starts); ++i) times[i].push_back(starts[i].measure());
  }
  const auto middle = [](const std::vector<double>& v) {
    return Format("%.3f ms (middle half %.3f-%.3f)", Median(v) * 1e3, Percentile(v, 0.25) * 1e3,
                  Percentile(v, 0.75) * 1e3);
  };
  for (std::size_t i = 0; i < std::size(starts); ++i)
    rows.push_back({std::string("the sample door's start to its first byte: ") + starts[i].name, middle(times[i]),
                    "its plain start on a pty, the same rounds " + middle(plain),
                    Format("%+.3f ms", (Median(times[i]) - Median(plain)) * 1e3), "none (shown)", true});
}

// The figures, by the name a run may be limited to.
struct Figure {
  // What a user types to choose the figure. The usage text in main lists the same names and has to
  // be kept in step with the table.
  const char* name;
  void (*measure)();
};
// The figures run in this order whatever the order of the arguments, and so do the rows of the
// printed table.
const Figure figures[] = {
    {"idle", IdleCpu},         {"latency", KeyLatency}, {"display", DisplayCost},
    {"flood", FloodCost},      {"startup", StartUp},    {"memory", Memory},
    {"allocations", Allocations}, {"many", ManyDoors}, {"ssh", SshTraffic},
    {"links", LinkCost},       {"keywait", KeyWaitWakeUps},
    {"field", FieldLatency},   {"menuwait", MenuWakeUps},   {"menu", MenuBytes},     {"screens", ScreenCost},  {"log", LogCost},
    {"windows", WindowCost},   {"terminal", TerminalCost}, {"bbsdev", BbsDevCost},
    {"room", RoomCost},        {"league", LeagueCost},     {"changes", ChangeCost},
    {"boards", BoardStarts},   {"fonts", FontCost},        {"clicks", ClickCost},
};

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: door_figures BUILD_DIR SOURCE_DIR [FIGURE...]\n"
                 "  FIGURE: idle latency display flood startup memory allocations many ssh links keywait field menuwait menu\n"
                 "          screens log\n"
                 "          windows terminal bbsdev room league changes boards fonts clicks\n"
                 "  (all of them when none is named)\n");
    return 2;
  }
  // realpath returns memory that must be freed, or null for a path it cannot resolve. In that case
  // the argument is used as it was given.
  char* absolute = realpath(argv[1], nullptr);
  build = absolute != nullptr ? absolute : argv[1];
  std::free(absolute);
  absolute = realpath(argv[2], nullptr);
  source = absolute != nullptr ? absolute : argv[2];
  std::free(absolute);
  // mkdtemp replaces the six X in place, so the pattern must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/door-bench-XXXXXX";
  scratch = mkdtemp(pattern);
  {
    // The drop file that nearly all the figures hand to the doors, by its plain name when they run
    // in scratch and by its full path when they run elsewhere.
    std::ofstream(scratch + "/DOOR32.SYS")
        << DropFileText(DropFormat::door32, {.alias = "jcaller", .name = "Jane Caller", .minutes = 600});
    std::ofstream(scratch + "/zandrel.cfg") << "art/\n";
  }
  std::fprintf(stderr, "measuring...\n");
  for (const Figure& figure : figures) {
    // With no names given, argc is 3 and each figure runs. Otherwise a figure runs if one of the
    // arguments equals its name; an argument that matches none has no effect.
    bool named = argc == 3;
    for (int i = 3; i < argc; ++i) named = named || std::string(argv[i]) == figure.name;
    if (named) figure.measure();
  }

  std::printf("Machine: %s\n\n", Machine().c_str());
  std::printf("Measured: the least of the rounds, their range in brackets. The last column is\n"
              "OpenDoors 6.3 as measured once on another machine: a reference, not a figure of this run.\n\n");
  std::printf("| Figure | Measured | Baseline in the same run | Comparison | Target | Met | OpenDoors 6.3 |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  bool all = true;
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(),
                r.baseline.c_str(), r.comparison.c_str(), r.target.c_str(), r.met ? "yes" : "no",
                r.reference.c_str());
    all = all && r.met;
  }
  // The figures leave drop files, art, logs and whole league boards in scratch, and they go with
  // it. This runs after the table has been printed, so a failure here costs none of the results.
  std::string command = "rm -rf " + scratch;
  if (std::system(command.c_str()) != 0) return 1;
  return 0;
}
