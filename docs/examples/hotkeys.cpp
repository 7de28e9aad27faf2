// A hot-key menu drawn as art: the caller who knows the keys need not wait
// for the whole screen.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  for (;;) {
    ClearScreen();
    // menu.ans for ANSI callers, menu.asc for the others.
    const Key key = HotKeyMenu({.file = "menu", .endKeys = KeySet::Letters("PSQ")}).key;
    if (key == Key::Char('Q')) break;
    PipeWriteLn(key == Key::Char('P') ? "|CR|10You play a round." : "|CR|11You look at the scores.");
    PipeWrite("|07Press any key...");
    GetKey();
  }
  CloseSession();
  return 0;
}
