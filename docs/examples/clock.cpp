// A clock in the corner, redrawn each second, until the caller presses a
// key: the door's own work between keys, under all of the kit's limits.
#include <cstdio>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  ClearScreen();
  PipeWrite("|15Press any key to go on.");
  const auto drawClock = [] {
    const TimeOfDay now = ConsoleTimeOfDay();
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    StatusWrite(72, 1, clock, 0x1F);
  };
  drawClock();
  const Key key = WaitKey({.between = drawClock, .betweenEveryMs = 1000}).key;
  PipeWriteLn(Text("|CR|07You pressed ") + IntToStr(key.Byte()) + ".");
  CloseSession();
  return 0;
}
