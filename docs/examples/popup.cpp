// A pop-up over a game board: the window closes onto the board as it was,
// and a boxed list in the flow of text, for any caller.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  // Before anything is drawn: the console keeps every cell, so that a
  // window can put back what it covers.
  ConsoleKeepScreen(true);
  // Plain callers' terminals get ASCII for the boxes (the sysop's
  // DOORKIT_ASCII may say otherwise).
  ConsoleSetAsciiStandIns(true);
  ClearScreen();
  PipeWriteAddingLn(BoxTop(30, BoxStyle::doubled, "|09", "|14Top three"));
  PipeWriteAddingLn(BoxRow("|15 1. Maren   5000 gold", 30, BoxStyle::doubled, "|09"));
  PipeWriteAddingLn(BoxRow("|07 2. Tobin    720 gold", 30, BoxStyle::doubled, "|09"));
  PipeWriteAddingLn(BoxRow("|07 3. Ysolde    95 gold", 30, BoxStyle::doubled, "|09"));
  PipeWriteAddingLn(BoxBottom(30, BoxStyle::doubled, "|09"));
  PipeWriteAdding("|CR|07Press any key for the news.");
  GetKey();
  if (AnsiCaller()) {
    Window news({.x = 20, .y = 3, .width = 40, .height = 5, .style = BoxStyle::single, .attr = 0x4F, .title = "News"});
    news.Write(2, 1, "|#4EA dragon was seen over the hills.");
    news.Write(2, 2, "|#47Press any key...");
    GetKey();
  }  // closed here: the list is back as it was
  PipeWriteAddingLn("|CR|07Goodbye.");
  CloseSession();
  return 0;
}
