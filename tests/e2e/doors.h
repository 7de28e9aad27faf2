// What the end-to-end tests share: the built doors, the drop file they give
// them (written as a board writes it), time sped up for the 180-second
// limit, and the checks every ending of a door must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door_terminal.h"
#include "drop_writer.h"

inline std::string SampleDoor() { return SAMPLE_DOOR; }

// A DOOR32.SYS for Jane Caller (alias jcaller), on node 1.
inline std::string Door32(int minutes = 60, int emulation = 1) {
  return DropFileText(DropFormat::door32, {.alias = "jcaller",
                                           .name = "Jane Caller",
                                           .minutes = minutes,
                                           .emulation = emulation,
                                           .security = 50,
                                           .bbs = "Test BBS"});
}

inline bool HaveFaketime() { return std::system("command -v faketime >/dev/null 2>&1") == 0; }

// Cases of a table that need faketime: where it is not installed they are
// left out and named, and the test reports itself skipped with the names.
struct FaketimeCases {
  bool CanRun(bool needsFaketime, const std::string& name) {
    if (!needsFaketime || HaveFaketime()) return true;
    notRun += " \"" + name + "\"";
    return false;
  }
  std::string notRun;
};

// The door runs under faketime, a hundred times as fast.
inline void SpeedUpTime(DoorOptions& options) {
  options.command.insert(options.command.begin(), {"faketime", "-f", "+0 x100"});
  // A sanitizer runtime must not insist on coming first when libfaketime
  // is preloaded.
  options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
}

// The door has ended by itself with `status`, within 20 s, said nothing on
// standard error, and left the terminal modes as it found them.
inline void ExpectEnded(DoorTerminal& door, int status, const std::string& what = "") {
  ASSERT_TRUE(door.WaitForExit(20)) << what << " did not end\n" << door.Screen();
  EXPECT_EQ(door.TermSignal(), 0) << what;
  EXPECT_EQ(door.ExitStatus(), status) << what << "\n" << door.Screen() << door.Diagnostics();
  if (door.OnPty()) {
    EXPECT_TRUE(SameModes(door.ModesBefore(), door.ModesNow()))
        << what << ": " << DescribeModes(door.ModesBefore()) << " became "
        << DescribeModes(door.ModesNow());
  }
  EXPECT_EQ(door.Diagnostics(), "") << what;
}
