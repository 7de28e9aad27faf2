// What the end-to-end tests share: the built doors, the drop file they give
// them (written as a board writes it), time sped up for the 180-second
// limit, and the checks every ending of a door must pass.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door_terminal.h"
#include "drop_writer.h"

inline std::string SampleDoor() { return SAMPLE_DOOR; }

// The example door's own directory, as it is installed: its art and its
// settings (links to the source's), in `dir`.
inline void LayOutTavern(const std::string& dir) {
  for (const char* name : {"art", "tavern.ini"})
    EXPECT_EQ(symlink((std::string(TAVERN_DIR) + "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
}

// A DOOR32.SYS for Jane Caller (alias jcaller), on node 1.
inline std::string Door32(int minutes = 60, int emulation = 1) {
  return DropFileText(DropFormat::door32, {.alias = "jcaller",
                                           .name = "Jane Caller",
                                           .minutes = minutes,
                                           .emulation = emulation,
                                           .security = 50,
                                           .bbs = "Test BBS"});
}

// Why the doors cannot be run with time sped up here, or "" when they can.
// A sanitizer's runtime must be the first library of the process, and
// libfaketime is preloaded before it: ASan tolerates that only when told
// to, and a door started so has been seen, once in many runs on a loaded
// machine, to hang before its first byte. The sanitized suite leaves those
// cases to the plain one, as the valgrind run does.
inline std::string WhyNoFaketime() {
#ifdef DOORS_SANITIZED
  return "the doors are built with sanitizers, whose runtime must come before libfaketime";
#else
  if (std::system("command -v faketime >/dev/null 2>&1") != 0) return "faketime is not installed";
  return "";
#endif
}

// Cases of a table that need faketime: where it cannot run they are left
// out and named, and the test reports itself skipped with the reason.
struct FaketimeCases {
  bool CanRun(bool needsFaketime, const std::string& name) {
    if (!needsFaketime || WhyNoFaketime().empty()) return true;
    notRun += " \"" + name + "\"";
    return false;
  }
  void SkipIfAnyNotRun() const {
    if (!notRun.empty()) GTEST_SKIP() << WhyNoFaketime() << "; not run:" << notRun;
  }
  std::string notRun;
};

// The door runs under faketime, a hundred times as fast; from `start` (a
// local time "YYYY-MM-DD hh:mm:ss", in UTC) when one is given.
inline void SpeedUpTime(DoorOptions& options, const std::string& start = "") {
  const std::string clock = start.empty() ? "+0 x100" : "@" + start + " x100";
  options.command.insert(options.command.begin(), {"faketime", "-f", clock});
  if (!start.empty()) options.environment.push_back("TZ=UTC");
}

// The two modes the limits are proved in: the default one, and efficient
// mode as a sysop turns it on for any door.
struct DoorMode {
  const char* name;
  const char* variable;
};
inline constexpr DoorMode doorModes[] = {{"default mode", "DOORKIT_EFFICIENT=0"},
                                         {"efficient mode", "DOORKIT_EFFICIENT=1"}};

// The door has ended by itself with `status`, within 20 s, said nothing on
// standard error, and left the terminal modes as it found them.
inline void ExpectEnded(DoorTerminal& door, int status, const std::string& what = "") {
  ASSERT_TRUE(door.WaitForExit(20)) << what << " did not end\n"
                                    << door.Screen() << door.Diagnostics();
  EXPECT_EQ(door.TermSignal(), 0) << what;
  EXPECT_EQ(door.ExitStatus(), status) << what << "\n" << door.Screen() << door.Diagnostics();
  if (door.OnPty()) {
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()))
        << what << ": " << DescribeModes(door.ModesBefore()) << " became "
        << DescribeModes(door.ModesNow());
  }
  EXPECT_EQ(door.Diagnostics(), "") << what;
}
