// A first door: greets the caller, asks a question, and says goodbye.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) {
    ConsoleWriteLine("usage: hello <drop file>");
    return 0;
  }
  ClearScreen();
  // The alias is the board's: shown as text, so that nothing in it acts.
  PipeWrite("|14Hello, |15");
  TextWrite(Session.aliasName);
  PipeWriteLn("|14!");
  PipeWriteLn("|07You have |15" + IntToStr(MinutesLeft()) + "|07 minutes left.");
  PipeWrite("|10Your favourite colour? |15");
  Text colour = GetLine(3, 20, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ", "");
  PipeWriteLn("|11" + colour + "|07 it is. Press any key.");
  GetKey();
  CloseSession();
  return 0;
}
