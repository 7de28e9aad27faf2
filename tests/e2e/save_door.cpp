// A door that saves a caller's move as one data change, as a multi-player
// door does, for the tests of an ending that comes while it saves.
//
//   save_door DROPFILE FILE MS [safe]
//       "ready"; each 's' writes "saving", makes one change of FILE that
//       computes for MS milliseconds (with "safe", calling ConsoleSafePoint
//       every millisecond) and adds "save N", then writes "saved". However
//       the session ends, its atexit handler adds "[exit]" to FILE in a
//       change of its own, then writes "[saved]".
//   save_door changes FILE N
//       N changes of FILE, each adding a line; no session (the cost of a
//       change).
//
// It uses nothing a door of an earlier kit could not, so that it can be
// built on either.
#include <time.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

std::string file;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void SaveAtExit() {
  ChangeDataFile(file, [](std::string& all) {
    all += "[exit]\n";
    return true;
  });
  RawWrite("[saved]");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "changes") {
    file = argv[2];
    const int changes = std::atoi(argv[3]);
    for (int k = 0; k < changes; ++k)
      ChangeDataFile(file, [k](std::string& all) {
        all += "change " + std::to_string(k) + "\n";
        return true;
      });
    return 0;
  }
  if (argc < 4 || OpenSession(argv[1]) != dropFileOpened) return 1;
  file = argv[2];
  const double ms = std::atof(argv[3]);
  const bool safe = argc == 5 && std::string_view(argv[4]) == "safe";
  std::atexit(SaveAtExit);
  RawWriteLn("ready");
  int saves = 0;
  for (;;) {
    if (GetKey() != 's') continue;
    RawWriteLn("saving");
    ++saves;
    ChangeDataFile(file, [&](std::string& all) {
      const double until = Now() + ms / 1e3;
      double nextSafePoint = Now();
      while (Now() < until) {
        if (safe && Now() >= nextSafePoint) {
          ConsoleSafePoint();
          nextSafePoint += 1e-3;
        }
      }
      all += "save " + std::to_string(saves) + "\n";
      return true;
    });
    RawWriteLn("saved");
  }
}
