// The doors against a hostile or broken world: every way they end, a dead
// link, telnet's NULs, a flood of keys, damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

// The sample door for a caller with an hour, in a directory of its own.
DoorOptions SampleAtItsPrompt(const TempDir& dir) {
  // The command below names DOOR32.SYS without a path, so it is found only because the door runs
  // in `dir`. The "art/" line of zandrel.cfg is what the door prints back as its first row.
  dir.Write("DOOR32.SYS", Door32(60));
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  return options;
}

// The example door for the caller of `dropFile`, run in `workDir`.
DoorOptions Tavern(const std::string& dropFile, const std::string& workDir) {
  DoorOptions options;
  options.command = {TAVERN_DOOR, dropFile};
  options.workDir = workDir;
  return options;
}

// One way for the door to end. The cases with a null `act` end with no help from the test, and the
// others wait for the prompt first and then send a key or a signal, or close the input.
struct Ending {
  const char* name;
  std::string dropFile;   // DOOR32.SYS content; empty: none written
  bool config;            // zandrel.cfg written
  std::vector<std::string> args;
  // Set for the end-of-input case alone, whose `act` closes the door's input.
  bool inputPipe;
  bool faketime;
  std::function<void(DoorTerminal&)> act;  // what happens once the door runs
  // The exit status expected. The one case with 2 lacks zandrel.cfg, which the door answers with
  // run-time error 2, file not found.
  int status;
};

TEST(Endings, EveryWayTheDoorEndsLeavesTheTerminalAsItWas) {
  // An ASSERT inside a lambda returns from the lambda only. If the prompt never shows, the failure
  // is recorded, `act` still sends its key or signal, and the loop goes on.
  auto atPrompt = [](DoorTerminal& door) { ASSERT_TRUE(door.WaitForText("Press ENTER to quit")); };
  const Ending endings[] = {
      {"Enter", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Send("\r"); }, 0},
      {"usage", "", false, {}, false, false, nullptr, 0},
      {"drop-file error", "", false, {"DOOR32.SYS"}, false, false, nullptr, 0},
      {"hang-up signal", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Signal(SIGHUP); }, 0},
      {"termination signal", Door32(60), true, {"DOOR32.SYS"}, false, false,
       [&](DoorTerminal& d) { atPrompt(d); d.Signal(SIGTERM); }, 0},
      {"inactivity", Door32(60), true, {"DOOR32.SYS"}, false, true, nullptr, 0},
      {"time run out", Door32(0), true, {"DOOR32.SYS"}, false, false, nullptr, 0},
      {"run-time I/O error", Door32(60), false, {"DOOR32.SYS"}, false, false, nullptr, 2},
      {"end of input", Door32(60), true, {"DOOR32.SYS"}, true, false,
       [&](DoorTerminal& d) { atPrompt(d); d.CloseInput(); }, 0},
  };
  // In both modes, with the same bytes to the caller.
  FaketimeCases faketime;
  // Raw output by case name. The first mode that runs a case stores its bytes, and a later mode is
  // held against them.
  std::map<std::string, std::string> sent;
  for (const DoorMode& mode : doorModes) {
    for (const Ending& e : endings) {
      // A case that cannot run leaves no entry in `sent`, so nothing is compared for it.
      if (!faketime.CanRun(e.faketime, e.name)) continue;
      const std::string what = std::string(e.name) + " in " + mode.name;
      TempDir dir;
      if (!e.dropFile.empty()) dir.Write("DOOR32.SYS", e.dropFile);
      if (e.config) dir.Write("zandrel.cfg", "art/\n");
      DoorOptions options;
      // The program comes first and the case's arguments after it. "usage" passes none, while
      // "drop-file error" names a DOOR32.SYS that was not written.
      options.command.push_back(SampleDoor());
      for (const std::string& arg : e.args) options.command.push_back(arg);
      options.workDir = dir.path;
      options.inputPipe = e.inputPipe;
      options.environment.push_back(mode.variable);
      // The options must be complete here, since the door is started from them on the next line.
      if (e.faketime) SpeedUpTime(options);
      DoorTerminal door(options);
      if (e.act) e.act(door);
      ExpectEnded(door, e.status, what);
      // emplace() keeps an entry that is already there and returns false as its second value. So
      // `first` is the earlier mode's output, and the comparison runs only when there is one.
      if (auto [first, isNew] = sent.emplace(e.name, door.Raw()); !isNew) {
        EXPECT_EQ(door.Raw(), first->second) << what;
      }
    }
  }
  // Comes last, so that the cases that can run have been checked before the test may be marked as
  // skipped.
  faketime.SkipIfAnyNotRun();
}

TEST(Endings, TimeRunOutShowsItsMessage) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32(0));
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  options.command = {SampleDoor(), "DOOR32.SYS"};
  options.workDir = dir.path;
  DoorTerminal door(options);
  // No key is sent: with 0 minutes the door shows its prompt and then ends by itself, which is why
  // the message follows the prompt on the expected screen.
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  EXPECT_EQ(door.Screen(),
            "art/\nAnsi is art/kv-hof.ans\nPress ENTER to quit\n\n* You have 0 minutes remaining.\n");
}

TEST(DeadLink, AtTheEndOfInputTheDoorEndsAtOnceAndSpendsNoTime) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  options.pipes = true;
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  door.CloseInput();
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  // Half a second is far more than a start and a prompt need, but a door that kept retrying a read
  // at end of input would soon pass it.
  EXPECT_LT(door.CpuSeconds(), 0.5);
  std::printf("door CPU time from start to its end at end of input: %.1f ms\n", door.CpuSeconds() * 1000);
}

TEST(DeadLink, AWaitingDoorSpendsAlmostNoTime) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  // The door waits a full second for a key that does not come. A busy loop would spend about 1 s
  // of processor time here, twice the limit checked below.
  door.Settle(1.0);
  door.Send("\r");
  ASSERT_TRUE(door.WaitForExit());
  // A thousand 1 ms pauses a second, each a single system call.
  EXPECT_LT(door.CpuSeconds(), 0.5);
  std::printf("door CPU time for a second of waiting: %.1f ms\n", door.CpuSeconds() * 1000);
}

TEST(TelnetLink, ANulNeverTurnsTheNextKeyIntoAScanCode) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60));
  // The door in a directory of its own (it makes its data/ there), with
  // its art and settings.
  LayOutTavern(dir.path);
  DoorOptions options = Tavern(dropFile, dir.path);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  // The length is given because a string built from the bare literal would stop at the NUL and be
  // empty.
  door.Send(std::string("\0a", 2));  // as a scan code, 97 would be dropped
  ASSERT_TRUE(door.WaitForText("-More-")) << door.Screen();
  door.Send("c");
  ASSERT_TRUE(door.WaitForText("Press any key"));
  // The "q" sent below checks this NUL too: if it were kept as the start of a scan code, it would
  // swallow the "q" and the door would not end.
  door.Send(std::string("\r\0", 2));  // telnet's Enter is one key
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("q");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
}

TEST(Flood, AFloodOfKeysIsReadThrough) {
  TempDir dir;
  DoorOptions options = SampleAtItsPrompt(dir);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Press ENTER to quit"));
  std::string flood;
  // Five bytes a round: a letter, an up-arrow sequence, and a lone ESC that runs into the next
  // round's "x". That makes 100,000 bytes, and the last ESC stands right before the final Enter,
  // which must still count as Enter.
  for (int i = 0; i < 20000; ++i) flood += "x\x1b[A\x1b";
  door.Send(flood + "\r");
  ASSERT_TRUE(door.WaitForExit(20));
  EXPECT_EQ(door.ExitStatus(), 0);
}

TEST(DamagedFiles, TheConfigurationFileInEveryState) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    // Where this is 0 the door reaches its prompt and needs an Enter to end. Any other value is
    // the number of the run-time error that ends it unaided.
    int status;
    std::string firstRow;
  };
  // On Linux /proc/self/mem opens normally, but reading it at offset 0 fails because nothing is
  // mapped at that address, so the error comes from the read and not from the open. The NUL case
  // passes its length, 6, to keep the bytes after the first NUL; its row "abc" shows the NULs left
  // out.
  const Case cases[] = {
      {"a directory", [](const TempDir& d) { d.MakeDir("zandrel.cfg"); }, 5,
       "Runtime error 5: access denied (zandrel.cfg)"},
      {"a dangling link", [](const TempDir& d) { symlink("nowhere", d.Path("zandrel.cfg").c_str()); }, 2,
       "Runtime error 2: file not found (zandrel.cfg)"},
      {"a read error", [](const TempDir& d) { symlink("/proc/self/mem", d.Path("zandrel.cfg").c_str()); },
       100, "Runtime error 100: read fault (zandrel.cfg)"},
      {"a 1 MiB line", [](const TempDir& d) { d.Write("zandrel.cfg", std::string(1 << 20, 'L')); }, 0,
       std::string(80, 'L')},
      {"NUL bytes", [](const TempDir& d) { d.Write("zandrel.cfg", std::string("a\0b\0c\n", 6)); }, 0, "abc"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("DOOR32.SYS", Door32(60));
    c.make(dir);
    DoorOptions options;
    options.command = {SampleDoor(), "DOOR32.SYS"};
    options.workDir = dir.path;
    DoorTerminal door(options);
    if (c.status == 0) {
      ASSERT_TRUE(door.WaitForText("Press ENTER to quit")) << c.name << "\n" << door.Screen();
      door.Send("\r");
    }
    ASSERT_TRUE(door.WaitForExit()) << c.name;
    EXPECT_EQ(door.ExitStatus(), c.status) << c.name;
    EXPECT_EQ(door.Row(1), c.firstRow) << c.name;
    // Checked for the failing cases as well: a run-time error must also give the terminal back
    // with the modes it had.
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow())) << c.name;
  }
}

TEST(DamagedFiles, AnArtFileThatCannotBeReadStopsTheDoorWithARunTimeError) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60, 0));
  dir.MakeDir("art");
  symlink("/proc/self/mem", dir.Path("art/lamplight.asc").c_str());
  DoorOptions options = Tavern(dropFile, dir.path);
  DoorTerminal door(options);
  // The menu comes up although the art file is already unreadable; the door meets the error only
  // when "a" asks for the sign.
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("a");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 100);
  EXPECT_NE(door.Screen().find("Runtime error 100: read fault (art/lamplight.asc)"), std::string::npos);
  EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()));
}

TEST(DamagedFiles, AMissingArtFileIsToldAndTheDoorGoesOn) {
  TempDir dir;
  std::string dropFile = dir.Write("DOOR32.SYS", Door32(60));
  // LayOutTavern is not called here, so the directory holds no art for the sign.
  DoorOptions options = Tavern(dropFile, dir.path);
  DoorTerminal door(options);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  door.Send("a");
  ASSERT_TRUE(door.WaitForText("The sign has fallen down."));
  // Both keys go at once: "x" answers the pause after the sign and "q" leaves from the menu, so
  // the door must keep the second key while it handles the first.
  door.Send("xq");
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
}


// ---- A hang-up always ends the door ----

std::string ProcFile(pid_t pid, const std::string& name) {
  // Gives the first line only. If the process is gone the file does not open and the result is
  // empty, which BlockedInWrite takes as not blocked.
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::string text;
  std::getline(in, text);
  return text;
}

// The door holds a descriptor open on `target`.
bool HasOpen(pid_t pid, const std::string& target) {
  for (int fd = 0; fd < 64; ++fd) {
    char link[256];
    std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    // readlink() adds no closing NUL, so the text is built from the returned length. It returns -1
    // for a descriptor that is not open, and the loop moves on.
    ssize_t n = readlink(path.c_str(), link, sizeof link);
    if (n > 0 && std::string(link, static_cast<std::size_t>(n)) == target) return true;
  }
  return false;
}

// The door sleeps inside a write: its caller has stopped reading.
bool BlockedInWrite(pid_t pid) {
  std::string stat = ProcFile(pid, "stat");
  // The program's name stands in parentheses and may itself hold spaces or a ')', so the last ')'
  // is the one to look for. In "123 (door) S 1" it is at index 9 and the state letter at 11.
  std::size_t close = stat.rfind(')');
  bool sleeping = close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'S';
  // The line starts with the call's number in decimal. The space after it keeps a short number
  // from matching a longer one: on x86-64 write is 1, and "1 " does not match "16 ".
  return sleeping && ProcFile(pid, "syscall").starts_with(std::to_string(SYS_write) + " ");
}

// Tries about once a millisecond, 20,000 times by default. The time `ready` itself takes comes on
// top, so `seconds` is a lower bound for giving up.
bool WaitUntilTrue(const std::function<bool()>& ready, double seconds = 20) {
  for (int i = 0; i < seconds * 1000; ++i) {
    if (ready()) return true;
    usleep(1000);
  }
  return false;
}

// `start` lays out the files in a fresh directory and returns the options, once for each signal.
// `busy` is then asked again and again until it is true, and only then is the signal sent.
struct BusyDoor {
  const char* name;
  std::function<DoorOptions(const TempDir&)> start;
  // True once the door is doing what the case is about.
  std::function<bool(DoorTerminal&)> busy;
  bool closingShown;  // the caller's link still takes the closing output
};

DoorOptions Stress(const TempDir& dir, const char* mode, bool pipes = false) {
  dir.Write("DOOR32.SYS", Door32(60));
  DoorOptions options;
  options.command = {STRESS_DOOR, "DOOR32.SYS", mode};
  options.workDir = dir.path;
  options.pipes = pipes;
  return options;
}

TEST(BusyDoor, AHangUpEndsItWhateverItIsDoing) {
  const BusyDoor cases[] = {
      {"reading /dev/zero as its drop file",
       [](const TempDir& dir) {
         // /dev/zero has neither a line end nor an end of file, so reading it does not finish by
         // itself and the signal has to take effect in the middle of it.
         symlink("/dev/zero", dir.Path("DOOR32.SYS").c_str());
         DoorOptions options;
         options.command = {SampleDoor(), "DOOR32.SYS"};
         options.workDir = dir.path;
         return options;
       },
       [](DoorTerminal& d) { return HasOpen(d.Pid(), "/dev/zero"); }, true},
      {"reading /dev/zero as zandrel.cfg",
       [](const TempDir& dir) {
         DoorOptions options = SampleAtItsPrompt(dir);
         // symlink() fails if the name exists, and SampleAtItsPrompt has just written this file.
         unlink(dir.Path("zandrel.cfg").c_str());
         symlink("/dev/zero", dir.Path("zandrel.cfg").c_str());
         return options;
       },
       [](DoorTerminal& d) { return HasOpen(d.Pid(), "/dev/zero"); }, true},
      {"writing to a pseudo-terminal nobody reads",
       [](const TempDir& dir) { return Stress(dir, "write"); },
       [](DoorTerminal& d) { return BlockedInWrite(d.Pid()); }, false},
      {"writing to a pipe nobody reads",
       [](const TempDir& dir) { return Stress(dir, "write", true); },
       [](DoorTerminal& d) { return BlockedInWrite(d.Pid()); }, false},
      {"computing without a console operation",
       [](const TempDir& dir) { return Stress(dir, "compute"); },
       [](DoorTerminal& d) { return d.WaitForText("Computing", 0.001); }, true},
  };
  for (const BusyDoor& c : cases) {
    for (int signal : {SIGHUP, SIGTERM}) {
      const std::string name = std::string(c.name) + (signal == SIGHUP ? ", SIGHUP" : ", SIGTERM");
      TempDir dir;
      DoorTerminal door(c.start(dir));
      // An early exit also stops the wait, so a door that fails at its start is reported at once
      // with its screen, not after 20 s.
      ASSERT_TRUE(WaitUntilTrue([&] { return door.Exited() || c.busy(door); })) << name;
      ASSERT_FALSE(door.Exited()) << name << "\n" << door.Screen();
      const double sent = door.SecondsSinceStart();
      // The output must stay unread from here until the door ends: reading it would free a blocked
      // write, and the two writing cases would no longer test one.
      door.Signal(signal);
      // A board sends SIGKILL 5 s after its first signal at the latest.
      ASSERT_TRUE(door.WaitForExitUnread(5)) << name << ": still running";
      std::printf("%s: ended %.1f ms after the signal\n", name.c_str(),
                  (door.SecondsToExit() - sent) * 1000);
      // 0 means the door exited by itself: the signal was handled, and its default action did not
      // kill the process.
      EXPECT_EQ(door.TermSignal(), 0) << name;
      EXPECT_EQ(door.ExitStatus(), 0) << name;
      EXPECT_EQ(door.Diagnostics(), "") << name;
      if (door.OnPty()) {
        EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()))
            << name << ": " << DescribeModes(door.ModesNow());
      }
      if (!c.closingShown) continue;
      // The closing output: what the board writes next shows at column 1,
      // in light grey.
      door.Settle(0.01);
      EXPECT_EQ(door.CursorX(), 1) << name;
      const int row = door.CursorY();
      // The door has ended, so this "X" stands for the board's next output, drawn at the place and
      // in the colour the door left behind.
      door.Render("X");
      EXPECT_EQ(door.Row(row).substr(0, 1), "X") << name;
      EXPECT_EQ(door.CellAttr(row, 1), 7) << name;
    }
  }
}

// A board that signals again and again (a hang-up script in a loop): the
// grace time runs from the first signal, and a door that computes ends
// about 50 ms after it, long before the signals stop.
TEST(BusyDoor, RepeatedSignalsDoNotPutTheEndingOff) {
  for (const DoorMode& mode : doorModes) {
    TempDir dir;
    DoorOptions options = Stress(dir, "compute");
    options.environment.push_back(mode.variable);
    DoorTerminal door(options);
    ASSERT_TRUE(door.WaitForText("Computing")) << mode.name;
    const double first = door.SecondsSinceStart();
    // Reap() is asked before each signal, so none goes to a process already collected. The loop
    // stops after 3 s, about 150 signals, if the door is still there.
    while (!door.Reap() && door.SecondsSinceStart() < first + 3) {
      door.Signal(SIGHUP);
      usleep(20'000);
    }
    ASSERT_TRUE(door.WaitForExitUnread(5)) << mode.name;
    const double after = door.SecondsToExit() - first;
    std::printf("SIGHUP every 20 ms to a computing door, %s: ended %.1f ms after the first\n", mode.name,
                after * 1000);
    // A door that began its grace time anew with each signal would end only after the last one,
    // about 3 s on. The limit of 1 s tells the two apart.
    EXPECT_LT(after, 1.0) << mode.name << ": the signals put the ending off";
    EXPECT_EQ(door.TermSignal(), 0) << mode.name;
    EXPECT_EQ(door.ExitStatus(), 0) << mode.name;
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow())) << mode.name;
  }
}

// Through a shell, so that descriptors can be closed or limits set as a
// board (or a broken start-up script) might.
DoorOptions ThroughShell(const TempDir& dir, const std::string& script, const std::string& door) {
  dir.Write("DOOR32.SYS", Door32(60));
  dir.Write("zandrel.cfg", "art/\n");
  DoorOptions options;
  // With "sh -c", the argument after the script becomes $0, so the scripts start the door with
  // "$0". They use exec, which puts the door in the shell's own process: the exit status and
  // signal the test sees are the door's.
  options.command = {"/bin/sh", "-c", script, door};
  options.workDir = dir.path;
  options.pipes = true;
  return options;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Copies byte for byte, white space and "\r" included, which the search for "\r\n" below relies
  // on.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ClosedDescriptors, AClosedStandardInputIsTheEndOfInput) {
  struct Case {
    const char* name;
    const char* script;
  };
  // A newly opened file gets the lowest free descriptor. With 0 closed, a file the door opens
  // could become its standard input, so these cases check that the door still sees an end of input
  // and not a file's bytes as keys.
  const Case cases[] = {
      {"standard input closed", "exec \"$0\" DOOR32.SYS <&- >out"},
      {"standard input and output closed", "exec \"$0\" DOOR32.SYS <&- >&-"},
      {"all three closed", "exec \"$0\" DOOR32.SYS <&- >&- 2>&-"},
  };
  for (const Case& c : cases) {
    for (const std::string& program : {SampleDoor(), std::string(TAVERN_DOOR)}) {
      TempDir dir;
      if (program != SampleDoor()) LayOutTavern(dir.path);
      DoorTerminal door(ThroughShell(dir, c.script, program));
      // The caller has an hour, so an ending within 5 s comes from the end of input and not from
      // the time running out.
      ASSERT_TRUE(door.WaitForExit(5)) << c.name << ": " << program << " did not end";
      EXPECT_EQ(door.TermSignal(), 0) << c.name;
      EXPECT_EQ(door.ExitStatus(), 0) << c.name;
      EXPECT_EQ(door.Diagnostics(), "") << c.name;
      // Only the first script writes to a file; ">&-" in the others does not match ">out".
      if (std::string(c.script).find(">out") != std::string::npos && program == SampleDoor()) {
        EXPECT_NE(ReadFile(dir.Path("out")).find("Press ENTER to quit\r\n"), std::string::npos);
      }
    }
  }
}

TEST(ClosedDescriptors, AFileSizeLimitOnTheOutputIsHarmless) {
  for (const std::string& program : {SampleDoor(), std::string(TAVERN_DOOR)}) {
    TempDir dir;
    dir.MakeDir("art");
    // With a limit of 0, a write that would make a regular file grow raises SIGXFSZ, which kills a
    // process by default. The limit is kept across exec, so the door meets it at its first output
    // to `out`. /dev/null gives the end of input that ends the door.
    DoorTerminal door(ThroughShell(dir, "ulimit -f 0; exec \"$0\" DOOR32.SYS >out </dev/null", program));
    ASSERT_TRUE(door.WaitForExit(5)) << program;
    EXPECT_EQ(door.TermSignal(), 0) << program;
    EXPECT_EQ(door.ExitStatus(), 0) << program;
    EXPECT_EQ(ReadFile(dir.Path("out")), "") << program;
  }
}

TEST(TornSequence, TheClosingOutputCancelsItForEveryTerminal) {
  TempDir dir;
  DoorTerminal door(Stress(dir, "torn"));
  // Waits until the output stops right after ESC [, an unfinished control sequence, so that the
  // signal arrives with the terminal in the middle of it.
  ASSERT_TRUE(door.WaitUntil([&] { return door.Raw().ends_with("\x1b["); }));
  door.Signal(SIGHUP);
  ASSERT_TRUE(door.WaitForExit());
  EXPECT_EQ(door.ExitStatus(), 0);
  // The byte 0x18 is CAN, which cancels a control sequence under way. Without it, a terminal could
  // take the following ESC [0m as part of the torn sequence, and the blue would stay on.
  EXPECT_TRUE(door.Sent().ends_with(" on blue\x1b[\x18\x1b[0m\r\n")) << testing::PrintToString(door.Raw());

  // libvterm: the board's next text at column 1 of the next row, light grey.
  door.Render("X");
  EXPECT_EQ(door.Row(1), "Colour art on blue");
  EXPECT_EQ(door.Row(2), "X");
  EXPECT_EQ(door.CellAttr(2, 1), 7);

  // pyte, which does not take an ESC inside a sequence as a new one.
  if (access("/usr/bin/python3", X_OK) != 0 ||
      std::system("/usr/bin/python3 -c 'import pyte' 2>/dev/null") != 0)
    GTEST_SKIP() << "pyte is not installed (tools/install-test-deps installs it)";
  std::string raw = dir.Write("raw", door.Raw());
  std::string command = "/usr/bin/python3 " PYTE_SCREEN " <" + raw;
  FILE* pyte = popen(command.c_str(), "r");
  ASSERT_NE(pyte, nullptr);
  std::string screen;
  char buffer[4096];
  // Reads until the script closes its output. Only then does pclose() below wait for it and return
  // its status, 0 for a normal end.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pyte)) > 0;) screen.append(buffer, n);
  EXPECT_EQ(pclose(pyte), 0);
  EXPECT_TRUE(screen.starts_with("Colour art on blue\nX\n")) << screen;
  // The last line tells where the "X" is and how it looks: row 2, column 1, in default colours, so
  // the blue did not carry over.
  EXPECT_TRUE(screen.ends_with("X at 2 1 default default normal\n")) << screen;
}

}  // namespace
