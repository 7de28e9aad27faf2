// A shop's wares in a pop-up menu over the game's screen: the caller picks
// one (or presses Escape), and the screen under the menu is back as it was.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  // The pop-up puts back what it covers from the screen the console keeps.
  ConsoleKeepScreen(true);
  ClearScreen();
  for (int row = 0; row < 10; ++row) PipeWriteLn("|02.......................... |10the forest |02..........................");
  const MenuItem wares[] = {{'S', "A short sword"}, {'L', "A lantern"}, {'R', "Rope, 50 feet"}};
  const MenuResult bought = PopUpMenu(wares, {.title = "The smith", .attr = 0x4F, .chosenAttr = 0x1E});
  ConsoleGotoXY(1, 12);
  if (bought.ending == Ending::accepted)
    PipeWriteLn(Text("|07You buy ") + wares[bought.value].text + ".");
  else
    PipeWriteLn("|07You keep your gold.");
  CloseSession();
  return 0;
}
