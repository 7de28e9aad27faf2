// The game's own session: its state for one caller, nothing of the kit's.
// (A door's own session.h must never be shadowed by the kit's.)
#pragma once

#include <string_view>

struct GameSession {
  int turns = 0;
  int gold = 100;
};

extern GameSession game;

// The game's own helpers, named as a door author names them: the kit's
// names of the same spelling live in namespace doorkit.
void ClearScreen();                     // clears the game's board
bool FileExists(std::string_view name);  // looks in the game's save folder

// The whole door, in the game's shared library.
int RunGame(int argc, char** argv);
