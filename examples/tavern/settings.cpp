#include "settings.h"

#include <INIReader.h>

#include <doorkit/doorkit.h>

TavernSettings tavernSettings;

// A node that is not listed, or listed without a name, still gets a label: 7 gives "board 7".
std::string TavernSettings::BoardName(std::int32_t node) const {
  for (const doorkit::LeagueNode& n : league.nodes)
    if (n.node == node && !n.name.empty()) return n.name;
  return "board " + std::to_string(node);
}


void ReadTavernSettings(std::string_view path) {
  const std::string file(path);
  const INIReader ini(file);
  tavernSettings = TavernSettings{};
  if (const int error = ini.ParseError(); error != 0) {
    doorkit::DoorLog(error < 0 ? file + " cannot be read: the defaults are used"
                               : file + " line " + std::to_string(error) + " is not understood: the defaults are used");
    return;
  }
  const std::string name = ini.Get("tavern", "name", tavernSettings.name);
  if (name.empty() || name.size() > 40)
    doorkit::DoorLog(file + ": the name must have 1 to 40 characters: the default is used");
  else
    tavernSettings.name = name;
  const long lines = ini.GetInteger("wall", "lines", static_cast<long>(tavernSettings.wallLines));
  if (lines < 1 || lines > 20)
    doorkit::DoorLog(file + ": the wall's lines must be a number from 1 to 20: the default is used");
  else
    tavernSettings.wallLines = static_cast<std::size_t>(lines);
  // The [league] section, where the board is in one.
  if (const doorkit::LeagueResult read = doorkit::ReadLeagueSettings(file, tavernSettings.league); !read)
    doorkit::DoorLog(read.reason + ": no league");
  // A line on the wall goes to every board as one packet down the league's
  // tree, unless the sysop says "tree = no" (boards whose tavern is older).
  tavernSettings.league.tree = ini.GetBoolean("league", "tree", true);
}
