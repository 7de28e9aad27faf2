// A door whose game lives in a shared library, with helpers of its own
// named as the kit's are, and its own session.h: it builds and links
// against the installed kit without a clash.
#include <session.h>

#include <doorkit/doorkit.h>

GameSession game;

void ClearScreen() { game.turns = 0; }

// Not the kit's FileExists: no file of this name is anywhere.
bool FileExists(std::string_view name) { return name == "saved-game"; }

int RunGame(int argc, char** argv) {
  if (argc != 2 || doorkit::OpenSession(argv[1]) != doorkit::dropFileOpened) return 0;
  ClearScreen();
  doorkit::ClearScreen();
  game.turns = 3;
  doorkit::PipeWriteLn("|14Welcome back, |15" + doorkit::Session.aliasName + "|14.");
  doorkit::PipeWriteLn("|07Turns " + doorkit::IntToStr(game.turns) + ", gold " +
                       doorkit::IntToStr(game.gold) +
                       (FileExists("saved-game") ? ", a saved game." : ", no saved game."));
  doorkit::PipeWrite("|10Press any key.");
  doorkit::GetKey();
  doorkit::CloseSession();
  return 0;
}
