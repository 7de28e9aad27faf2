// A door's own settings file, read with libinih (Debian's libinih-dev):
// the monster and the fights a day, each with its default where the file
// leaves it out. A file that is missing or damaged is told in the sysop's
// log, and the defaults stand.
#include <INIReader.h>

#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

struct Settings {
  std::string monster = "a cave troll";
  long strength = 12;
  long fightsADay = 10;
};

Settings ReadSettings(const std::string& path) {
  Settings settings;
  const INIReader ini(path);
  if (ini.ParseError() != 0) {
    DoorLog(ini.ParseError() < 0 ? path + " cannot be read: the defaults are used"
                                 : path + " line " + std::to_string(ini.ParseError()) +
                                       " is not understood: the defaults are used");
    return settings;
  }
  settings.monster = ini.Get("monster", "name", settings.monster);
  settings.strength = ini.GetInteger("monster", "strength", settings.strength);
  settings.fightsADay = ini.GetInteger("game", "fights_a_day", settings.fightsADay);
  return settings;
}

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const Settings settings = ReadSettings("game.ini");
  // The sysop's text, shown as text: a bar or an escape in it is no code.
  // (PipeWrite reads every bar as its own; TextWrite writes the text
  // between its calls.)
  PipeWrite("|07You meet |12");
  TextWrite(settings.monster);
  PipeWriteLn("|07, of strength |15" + std::to_string(settings.strength) + "|07.");
  PipeWriteLn("|07Fights left today: |15" + std::to_string(settings.fightsADay));
  CloseSession();
  return 0;
}
