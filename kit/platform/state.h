// The platform's state, as one record. Not installed.
#pragma once

#include <signal.h>
#include <time.h>

#include <cstdint>

#include "doorkit/platform.h"
#include "platform/ending.h"

namespace doorkit::detail {

extern const ClockPlatform systemClock;
extern const FilePlatform systemFiles;

struct PlatformState {
  // ---- The tables in use, and copies of those put in (tables.cpp) ----
  struct Tables {
    const ClockPlatform* clock = &systemClock;
    const FilePlatform* files = &systemFiles;
    ClockPlatform replacementClock{};
    FilePlatform replacementFiles{};
  } tables;

  // ---- The system's clock (clock.cpp) ----
  struct Clock {
    // After a hang-up, the grace timer raises SIGHUP once more, marked
    // SI_TIMER, in case the door does not come to a point where it can end.
    timer_t graceTimer{};
    bool haveGraceTimer = false;
    // A waiting door asks several times a millisecond; the conversion to
    // local time is made once per second, for the time and the date.
    time_t cachedSecond = -1;
    TimeOfDay cached{};
    LocalDate cachedDate{};
  } clock;

  // ---- The hang-up, once it is pending, and the waits' wake-ups (wake.cpp) ----
  struct Wake {
    volatile sig_atomic_t hangUpPending = 0;
    // The pipe the signal handler writes to, so that a wait which began
    // just before the signal still ends at once.
    int readEnd = -1;
    int writeEnd = -1;
    // A descriptor of the door's own that ends the link's waits too (the
    // room's messages); -1: none.
    int watch = -1;
    // The clock-set watch: -2 until the first long wait asks for it, -1
    // where the system has none.
    int clockSet = -2;
  } wake;

  // ---- Output while the door is ending (descriptor_io.cpp) ----
  struct EndingOutput {
    std::int64_t deadlineNs = -1;
    // Where output goes then (-2 until it is chosen, -1 when nothing can be
    // written any more), for the link's descriptor `of`.
    int fd = -2;
    int of = -1;
    bool socket = false;
    bool toggle = false;  // the shared descriptor, set not to block per write
  } endingOutput;

  // ---- The process's end (ending.cpp) ----
  struct Ending {
    const char* noted = nullptr;
    ProcessEndHandler handler = nullptr;
    volatile sig_atomic_t underWay = 0;
  } ending;
};

extern constinit PlatformState platform;

// As a fresh process has it, but for what it holds of the system (the
// tables in use, the wake pipe, the timer, the clock-set watch): no hang-up
// pending, no ending noted or under way, the ending's output to choose
// again, the local time to convert again.
void PlatformReset();

}  // namespace doorkit::detail
