// Daily turns: ten a day for each caller, counted by the local date, and a
// line in the sysop's log for each visit.
#include <cstdio>
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const LocalDate today = ConsoleDate();
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", today.year, today.month, today.day);
  // "alias day turns-used" lines, one per caller: a new day gives ten again.
  int used = 0;
  const DataFileResult kept = ChangeDataFile("turns.dat", [&](std::string& all) {
    const std::string mine = std::string(Session.aliasName) + " ";
    std::string rest;
    std::size_t start = 0;
    while (start < all.size()) {
      const std::size_t end = all.find('\n', start);
      const std::string line = all.substr(start, end - start);
      start = end == std::string::npos ? all.size() : end + 1;
      if (line.rfind(mine, 0) != 0)
        rest += line + "\n";
      else if (line.compare(mine.size(), 10, day) == 0)
        used = std::stoi(line.substr(mine.size() + 11));
    }
    if (used < 10) ++used;
    all = rest + mine + day + " " + std::to_string(used) + "\n";
    return true;
  });
  if (!kept) DoorLog("the turns: " + kept.reason);
  ClearScreen();
  const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  PipeWriteLn(std::string("|07It is ") + weekdays[today.weekday] + ", " + day + ".");
  PipeWriteLn("|14You have |15" + std::string(IntToStr(10 - used)) + "|14 turns left today.");
  DoorLog("played a turn, " + std::to_string(10 - used) + " left today");
  PipeWrite("|07Press any key to go on.");
  GetKey();
  CloseSession();
  return 0;
}
