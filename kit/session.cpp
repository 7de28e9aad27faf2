#include "session.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>

#include "console.h"
#include "display.h"
#include "input.h"

// Constant-initialized, so that start-up before main finds them ready.
constinit DoorSession Session;
constinit std::int16_t sessionStartMinute = 0;
constinit std::int16_t sessionEndMinute = 0;

namespace {

void DoNothing() {}
void DoNothingWith(std::int32_t) {}

// How long a door may take, after a hang-up or termination, to come to a
// point where the session can end (any console operation, a block of a
// file read, ConsoleSafePoint) before the kit ends it from the signal
// handler.
constexpr std::int64_t hangUpGraceNs = 50'000'000;

// Set once the session has been closed: a hang-up after that never cuts
// short what the door does next (saving its data on the way out, say).
volatile std::sig_atomic_t sessionClosed = 0;

// The handler only asks for attention; the session is ended by the
// interrupted program itself, at its next safe point. So nothing unsafe
// runs inside the handler, the closing output follows everything written
// before, and no sequence is cut in half. A door that computes without a
// safe point gets the grace time; after it, the grace timer's SIGHUP ends
// the process from here.
void OnHangUpOrTermination(int, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_TIMER) {
    if (!sessionClosed) ConsoleEndAtOnce();
    return;
  }
  ConsoleRequestAttention();
  if (!sessionClosed) ConsoleStartGraceTimer(hangUpGraceNs);
}

void InstallSignalHandler(int signal) {
  struct sigaction action {};
  action.sa_sigaction = OnHangUpOrTermination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a blocking wait or write must end at once.
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

[[gnu::constructor(101)]] void StartKit() {
  ConsoleStartUp();
  InitDoorKit();
}

}  // namespace

void InitDoorKit() {
  InstallSignalHandler(SIGTERM);
  InstallSignalHandler(SIGHUP);
  ConsoleSetAttentionHandler(EndSession);
  // The caller's link closed without a hang-up signal: no key can come.
  ConsoleSetInputEndHandler(EndSession);

  Session.spareHookA = EndSession;
  Session.onInactivity = DefaultInactivity;
  Session.spareHookB = DoNothingWith;
  Session.spareHookC = DoNothing;
  Session.onFiveMinuteWarning = DefaultFiveMinuteWarning;
  Session.onTimeExpired = DefaultTimeExpired;
  Session.spareHookD = EndSession;
  Session.onPagePrompt = PagePrompt;
  Session.spareHookE = DoNothing;
}

void CloseSession() {
  ConsoleAttr = 7;
  // The console sends the attribute ahead of the line end.
  ConsoleWriteLine();
  sessionClosed = 1;
  ConsoleStartGraceTimer(0);
}

void EndSession() {
  CloseSession();
  std::exit(0);
}

void StartSessionClock(std::int16_t minutes) {
  sessionStartMinute = MinuteOfDay();
  sessionEndMinute = static_cast<std::int16_t>(sessionStartMinute + minutes);
}

std::int16_t MinutesLeft() {
  if (MinuteOfDay() < sessionStartMinute) {
    // Midnight has passed since the clock started. The start minute is
    // negative afterwards, so this happens once.
    sessionStartMinute = static_cast<std::int16_t>(sessionStartMinute - 1440);
    sessionEndMinute = static_cast<std::int16_t>(sessionEndMinute - 1440);
  }
  return static_cast<std::int16_t>(sessionEndMinute - MinuteOfDay());
}

std::int16_t MinuteOfDay() {
  TimeOfDay now = ConsoleTimeOfDay();
  return static_cast<std::int16_t>(now.hour * 60 + now.minute);
}

std::int32_t SecondOfDay() {
  TimeOfDay now = ConsoleTimeOfDay();
  return now.hour * 3600 + now.minute * 60 + now.second;
}
