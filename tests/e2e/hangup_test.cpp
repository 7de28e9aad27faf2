// Hang-up at any moment: a busy door is sent SIGHUP, SIGTERM, SIGHUP and
// then SIGTERM, or loses its pseudo-terminal, at a random moment of its
// work, a thousand times over, in the default mode and efficient mode by
// turns. Each time it must end with status 0, its
// closing output after everything written before, no sequence left
// half-written on the caller's screen, and the terminal modes as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "door_terminal.h"
#include "doors.h"
#include "temp_dir.h"

namespace {

// A colour screen of 120 lines with a colour change every few characters,
// so that signals land inside sequences too.
std::string StressArt() {
  std::string art = "\x1b[2J\x1b[H";
  for (int line = 0; line < 120; ++line) {
    for (int part = 0; part < 8; ++part)
      art += "\x1b[" + std::to_string(part % 2) + ";3" + std::to_string((line + part) % 8) + "m" +
             "\x1b[4" + std::to_string(part % 8) + "m#=-" + std::to_string(part);
    art += "\x1b[0m\r\n";
  }
  return art;
}

int Runs() {
  const char* runs = std::getenv("STRESS_RUNS");
  return runs != nullptr ? std::atoi(runs) : 1000;
}

const char* const kinds[] = {"SIGHUP", "SIGTERM", "SIGHUP then SIGTERM", "pty closed"};

TEST(HangUp, AtAnyMomentTheDoorEndsCleanly) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32());
  dir.Write("stress.ans", StressArt());
  std::mt19937 random(20261222);
  std::uniform_real_distribution<double> moment(0.0, 0.12);
  const std::regex closing("(\\x1b\\[0m)?\\r?\\n\\x18?$");

  std::vector<double> latencies;
  int slow = 0;
  const int runs = Runs();
  for (int run = 0; run < runs; ++run) {
    const int kind = run % 4;
    DoorOptions options;
    options.command = {STRESS_DOOR, "DOOR32.SYS"};
    options.workDir = dir.path;
    // Every kind in both modes, by turns.
    const DoorMode& mode = doorModes[(run / 4) % 2];
    options.environment.push_back(mode.variable);
    DoorTerminal door(options);
    // From its first output on, the door is running (before that the
    // program may not even be loaded, and a signal has its default effect).
    while (door.Raw().empty() && !door.Exited()) door.Settle(0.001);
    const double until = door.SecondsSinceStart() + moment(random);
    while (door.SecondsSinceStart() < until && !door.Exited()) {
      door.Send("y\r");
      door.Settle(0.002);
    }
    ASSERT_FALSE(door.Exited()) << "run " << run << ": ended before the signal\n" << door.Screen();

    const double sent = door.SecondsSinceStart();
    switch (kind) {
      case 0: door.Signal(SIGHUP); break;
      case 1: door.Signal(SIGTERM); break;
      case 2:
        door.Signal(SIGHUP);
        door.Settle(0.001 * (1 + run % 5));
        door.Signal(SIGTERM);
        break;
      default: door.CloseLink(); break;
    }
    ASSERT_TRUE(door.WaitForExit(5)) << "run " << run << " (" << kinds[kind] << ", " << mode.name << "): no end";
    const double latency = door.SecondsToExit() - sent;
    latencies.push_back(latency);
    if (latency > 0.1) ++slow;
    ASSERT_EQ(door.TermSignal(), 0) << "run " << run << " (" << kinds[kind] << ", " << mode.name << ")";
    ASSERT_EQ(door.ExitStatus(), 0) << "run " << run << " (" << kinds[kind] << ", " << mode.name << ")";
    ASSERT_EQ(door.Diagnostics(), "") << "run " << run;
    if (kind == 3) continue;  // the caller's side is gone: nothing more to see

    const std::string& raw = door.Raw();
    const std::string tail = raw.substr(raw.size() > 12 ? raw.size() - 12 : 0);
    ASSERT_TRUE(std::regex_search(tail, closing)) << "run " << run << " tail: " << testing::PrintToString(tail);
    // Text the board writes next shows at column 1, in light grey: no
    // sequence of the door's is left open to swallow it.
    ASSERT_EQ(door.CursorX(), 1) << "run " << run;
    const int row = door.CursorY();
    door.Render("X");
    ASSERT_EQ(door.Row(row).substr(0, 1), "X") << "run " << run << " tail: " << testing::PrintToString(tail);
    ASSERT_EQ(door.CellAttr(row, 1), 7) << "run " << run;
    ASSERT_TRUE(SameModes(door.ModesBefore(), door.ModesNow())) << "run " << run;
  }

  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies[static_cast<std::size_t>(q * (latencies.size() - 1))] * 1000; };
  std::printf("hang-up runs: %d, all ended with status 0; signal to exit: median %.2f ms, "
              "99th percentile %.2f ms, longest %.2f ms; %d over 100 ms\n",
              runs, at(0.5), at(0.99), latencies.back() * 1000, slow);
}

}  // namespace
