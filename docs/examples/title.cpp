// An artwork title screen: the art without its SAUCE record, and the
// record's title and painter under it.
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  ClearScreen();
  // title.ans for ANSI callers, title.asc for the others.
  const SauceRecord sauce = DisplayArt("title", true);
  if (Session.displayFailed) PipeWriteLn("|12The title screen is missing.");
  if (sauce.present)
    PipeWriteAddingLn("|CR|07\"" + std::string(sauce.title) + "\" by " + std::string(sauce.author) + " of " +
                      std::string(sauce.group) + ", " + std::string(IntToStr(sauce.year)) +
                      (sauce.iceColors ? " (iCE colours)" : ""));
  PipeWrite("|07Press any key to go on.");
  GetKey();
  CloseSession();
  return 0;
}
