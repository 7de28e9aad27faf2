// The league's settings from the door's settings file, read with libinih.
#include <INIReader.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "doorkit/league.h"
#include "doorkit/log.h"

#include "league/mailer.h"
#include "platform/in_use.h"

namespace doorkit {

namespace {

// "ADDRESS NAME" or "via M NAME": one board of the league.
bool ReadNode(const std::string& value, LeagueNode& node) {
  const std::size_t space = value.find(' ');
  // Without a space, npos makes this the whole value: a bare address, which leaves the name empty.
  const std::string first = value.substr(0, space);
  std::string rest;
  if (space != std::string::npos) {
    const std::size_t named = value.find_first_not_of(' ', space);
    if (named != std::string::npos) rest = value.substr(named);
  }
  if (first == "via") {
    // "via 5 Some Board" leaves "5 Some Board" here, so via becomes 5 and the name "Some Board";
    // atoi turns a word that is no number into 0, which is refused below.
    const std::size_t end = rest.find(' ');
    node.via = std::atoi(rest.substr(0, end).c_str());
    const std::size_t named = end == std::string::npos ? std::string::npos : rest.find_first_not_of(' ', end);
    rest = named == std::string::npos ? "" : rest.substr(named);
    if (node.via <= 0) return false;
  } else {
    node.address = first;
  }
  node.name = rest;
  return !first.empty();
}

}  // namespace

LeagueResult ReadLeagueSettings(std::string_view file, LeagueSettings& league, std::string_view section) {
  // Cleared first and filled only at the very end, so a failure leaves the caller default
  // settings, never half a league.
  league = {};
  const std::string path(file), part(section);
  const INIReader ini(path);
  // INIReader gives a negative value when the file cannot be opened, else the number of the first
  // line in error.
  if (const int error = ini.ParseError(); error != 0)
    return {EINVAL, error < 0 ? path + " cannot be read" : path + " line " + std::to_string(error) + " is not understood"};
  const long number = ini.GetInteger(part, "number", 0);
  // A missing number is no error: the call succeeds with the league left at its defaults.
  if (number == 0) return {};
  LeagueSettings read;
  read.league = static_cast<std::uint32_t>(number);
  read.node = static_cast<std::int32_t>(ini.GetInteger(part, "node", 0));
  read.game = ini.Get(part, "game", "");
  read.key = ini.Get(part, "key", "");
  read.outbound = ini.Get(part, "outbound", "");
  read.outboundZone = static_cast<int>(ini.GetInteger(part, "zone", 0));
  read.inbound = ini.Get(part, "inbound", "");
  read.tree = ini.GetBoolean(part, "tree", false);
  // Gaps in the numbering are allowed, and the boards end up in ascending order. 0 is not tried,
  // since a packet to 0 goes to every board.
  for (int n = 1; n <= 999; ++n) {
    const std::string value = ini.Get(part, "node" + std::to_string(n), "");
    if (value.empty()) continue;
    LeagueNode node;
    node.node = n;
    node.obox = ini.Get(part, "obox" + std::to_string(n), "");
    if (!ReadNode(value, node)) return {EINVAL, path + ": the league's node" + std::to_string(n) + " is not understood"};
    read.nodes.push_back(node);
  }
  if (const std::string problem = LeagueSettingsProblem(read); !problem.empty()) return {EINVAL, path + ": " + problem};
  // The league's key is a secret: a file everyone may read gives it away.
  if (const int handle = detail::Files().openFile(path); handle >= 0) {
    FileInfo info;
    // 04 is the read bit for others: 0644 has it and is logged, 0640 has not. The settings are
    // taken either way.
    if (detail::Files().fileInfo(handle, info) == 0 && (info.permissions & 04) != 0)
      DoorLog(path + " holds the league's key and may be read by anyone: make it chmod 640");
    detail::Files().closeFile(handle);
  }
  league = read;
  return {};
}

}  // namespace doorkit
