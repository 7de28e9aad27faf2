// A menu the caller may click: the mouse turned on where the caller's
// terminal reports it, the same menu by its keys everywhere else, and a
// click on the door's own screen, told by WaitKey.
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc < 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  ConsoleProbeTerminal();  // a terminal that answers is one that reports the mouse
  ConsoleSetMouse(true);   // false where it is not known: the keys as ever
  ClearScreen();
  PipeWriteLn("|15  Where to?");
  static constexpr MenuItem places[] = {{'F', "[F] The forest"}, {'C', "[C] The caves"}, {'T', "[T] The town"}};
  const MenuResult went = LightbarMenu(places, {.x = 3, .y = 3});
  if (went.ending == Ending::accepted)
    PipeWriteLn("|07  You set off for " + std::string(places[went.value].text.substr(4)) + ".");
  PipeWrite("|07  Click anywhere, or press a key...");
  const KeyResult next = WaitKey({});
  if (next.key.IsClick())
    PipeWriteLn("|CR|07  A click at column " + IntToStr(next.key.Column()) + ", row " + IntToStr(next.key.Row()) + ".");
  CloseSession();
  return 0;
}
