// The tavern's settings, read from its INI file (tavern.ini, beside its
// art): what a sysop may change without building the door again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <doorkit/league.h>

struct TavernSettings {
  // The name on the status row (its first 20 columns) and over the menu.
  std::string name = "The Lamplight Tavern";
  // How many of the wall's one-liners its room shows, 1 to 20.
  std::size_t wallLines = 5;
  // The league the wall is shared in ([league]); its number 0: none, the
  // wall is this board's alone.
  doorkit::LeagueSettings league;
  bool InLeague() const { return league.league != 0; }
  // The boards' names, by node, that mark their lines on the wall.
  std::string BoardName(std::int32_t node) const;
};

// The settings in force: the defaults until ReadTavernSettings.
extern TavernSettings tavernSettings;

// Reads the file with libinih. A missing or damaged file, or a value out
// of range, is told in the sysop's log (DoorLog), and the defaults stand
// for what could not be read.
void ReadTavernSettings(std::string_view path);
