#include "session.h"

#include <signal.h>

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

// The handler only asks for attention; the session is ended by the
// interrupted program itself, at its next console operation or wait. So
// nothing unsafe runs inside the handler, the closing output follows
// everything written before, and no sequence is cut in half.
void OnHangUpOrTermination(int) { ConsoleRequestAttention(); }

void InstallSignalHandler(int signal) {
  struct sigaction action {};
  action.sa_handler = OnHangUpOrTermination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a blocking wait must end at once.
  action.sa_flags = 0;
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
