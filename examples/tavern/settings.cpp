/*
 * Fills the one global tavernSettings from an INI file and names the league's boards from it. Each
 * read starts again from the defaults, then takes the tavern's name and the wall's length, each
 * checked by itself, and last the league. The league is taken whole or not at all: a bad node line
 * or a problem found by the kit empties it, while the name and wall settings stand.
 */
#include "settings.h"

#include <sys/stat.h>

#include <INIReader.h>

#include <cstdlib>

#include <doorkit/doorkit.h>

TavernSettings tavernSettings;

// A node that is not listed, or listed without a name, still gets a label: 7 gives "board 7".
std::string TavernSettings::BoardName(std::int32_t node) const {
  for (const doorkit::LeagueNode& n : league.nodes)
    if (n.node == node && !n.name.empty()) return n.name;
  return "board " + std::to_string(node);
}

namespace {

// "nodeN = ADDRESS NAME" or "nodeN = via M NAME": one board of the league.
bool ReadNode(const std::string& value, doorkit::LeagueNode& node) {
  // "21:1/100 Board One" splits at the first space into the address and the name "Board One"; "via
  // 1 Board Two" gives via 1 and the name "Board Two".
  const std::size_t space = value.find(' ');
  const std::string first = value.substr(0, space);
  std::string rest = space == std::string::npos ? "" : value.substr(value.find_first_not_of(' ', space));
  if (first == "via") {
    const std::size_t end = rest.find(' ');
    node.via = std::atoi(rest.substr(0, end).c_str());
    rest = end == std::string::npos ? "" : rest.substr(rest.find_first_not_of(' ', end));
    // atoi gives 0 for a missing or non-numeric node, so a bare "via" is refused here too.
    if (node.via <= 0) return false;
  } else {
    node.address = first;
  }
  node.name = rest;
  return !first.empty();
}

// The [league] section; false (with the reason told) where it cannot work.
void ReadLeague(const INIReader& ini, const std::string& file) {
  doorkit::LeagueSettings& league = tavernSettings.league;
  const long number = ini.GetInteger("league", "number", 0);
  if (number == 0) return;
  league.league = static_cast<std::uint32_t>(number);
  league.node = static_cast<std::int32_t>(ini.GetInteger("league", "node", 0));
  league.game = ini.Get("league", "game", "");
  league.key = ini.Get("league", "key", "");
  league.outbound = ini.Get("league", "outbound", "");
  league.outboundZone = static_cast<int>(ini.GetInteger("league", "zone", 0));
  league.inbound = ini.Get("league", "inbound", "");
  for (int n = 1; n <= 999; ++n) {
    const std::string value = ini.Get("league", "node" + std::to_string(n), "");
    // Gaps in the numbering are allowed: node1 and node7 alone make two boards, numbered 1 and 7.
    if (value.empty()) continue;
    doorkit::LeagueNode node;
    node.node = n;
    node.obox = ini.Get("league", "obox" + std::to_string(n), "");
    if (!ReadNode(value, node)) {
      doorkit::DoorLog(file + ": the league's node" + std::to_string(n) + " is not understood: no league");
      // league refers to the global settings, so this also drops the boards already added.
      league = {};
      return;
    }
    league.nodes.push_back(node);
  }
  if (const std::string problem = doorkit::LeagueSettingsProblem(league); !problem.empty()) {
    doorkit::DoorLog(file + ": " + problem + ": no league");
    league = {};
    return;
  }
  // The league's key is a secret: a file everyone may read gives it away.
  struct stat st {};
  if (stat(file.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0)
    doorkit::DoorLog(file + " holds the league's key and may be read by anyone: make it chmod 640");
}

}  // namespace

void ReadTavernSettings(std::string_view path) {
  const std::string file(path);
  const INIReader ini(file);
  // Without this reset, a second read would append its nodes to those of the first.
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
  // The default is the fallback, so a missing entry passes the range check; 21 is logged and
  // leaves 5.
  const long lines = ini.GetInteger("wall", "lines", static_cast<long>(tavernSettings.wallLines));
  if (lines < 1 || lines > 20)
    doorkit::DoorLog(file + ": the wall's lines must be a number from 1 to 20: the default is used");
  else
    tavernSettings.wallLines = static_cast<std::size_t>(lines);
  ReadLeague(ini, file);
}
