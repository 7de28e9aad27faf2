// What the kit's own start-up, signal handler and layers use of the console
// beyond its public operations. Not installed: a door has no use for these.
#pragma once

#include <cstdint>

#include "doorkit/platform.h"

namespace doorkit::detail {

// The platform in use (ConsoleUsePlatform's, or the real one): the file
// operations go to it directly, as they are no console operations.
const ConsolePlatform& Platform();

// A pause of at most that long that ends as soon as input arrives: the idle
// step of a key wait.
void ConsoleIdle(unsigned milliseconds);
void ConsoleIdleNs(std::int64_t nanoseconds);

// ConsoleOutputBlock for the kit's own writers, as plain calls: a
// destructor would give every writer an unwinding path, and the doors the
// C++ runtime to load.
void ConsoleBeginBlock();
void ConsoleEndBlock();

// Both run by themselves (start-up before main, shutdown at exit); calling
// either again does nothing.
void ConsoleStartUp();
void ConsoleShutdown();

// Asks for the attention handler to run at the next safe point: the start of
// any console output, every wait for input or time, every block a file
// read brings, and ConsoleSafePoint. Safe to call from a signal handler.
void ConsoleRequestAttention();
// The handler is told whether the safe point is a wait for the caller (for
// a key, or the probe's answer). It returns false to leave the request
// pending for a later safe point.
void ConsoleSetAttentionHandler(bool (*handler)(bool waitingForCaller));
// For the signal handler: starts the platform's grace timer (0 stops it).
// When it runs out, SIGHUP arrives once more with si_code SI_TIMER.
void ConsoleStartGraceTimer(std::int64_t nanoseconds);
// For the signal handler, when the grace time is over: if the attention
// asked for has still not been given at a safe point, the process ends
// from here, with what is safe in a signal handler: CAN (a sequence may
// have been cut), the colour reset and a line end, sent without blocking;
// the terminal modes put back; exit status 0. No atexit handler runs.
void ConsoleEndAtOnce();
// Called when standard input has ended (the caller's link closed) and no key
// is left to read. It should end the process; if it returns, the console
// does so with status 0.
void ConsoleSetInputEndHandler(void (*handler)());

}  // namespace doorkit::detail
