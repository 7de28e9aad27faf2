// The tavern's settings, read from its INI file (tavern.ini, beside its
// art): what a sysop may change without building the door again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct TavernSettings {
  // The name on the status row (its first 20 columns) and over the menu.
  std::string name = "The Lamplight Tavern";
  // How many of the wall's one-liners its room shows, 1 to 20.
  std::size_t wallLines = 5;
};

// The settings in force: the defaults until ReadTavernSettings.
extern TavernSettings tavernSettings;

// Reads the file with libinih. A missing or damaged file, or a value out
// of range, is told in the sysop's log (DoorLog), and the defaults stand
// for what could not be read.
void ReadTavernSettings(std::string_view path);
