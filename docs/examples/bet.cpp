// A bet typed into a field at a place on the screen: digits only, at most
// the gold the caller has, Escape to think again.
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  long gold = 500;  // the caller's, from the game's data
  ClearScreen();
  PipeWrite(Text("|14You have |15") + IntToStr(gold) + "|14 gold. Your bet: ");
  FieldOptions bet;
  bet.x = 30;
  bet.y = 1;
  bet.width = 6;
  bet.maxLength = 6;
  bet.allowed = "0123456789";
  bet.check = [gold](std::string_view text) -> std::string {
    if (text.empty()) return "Bet something, or press Escape.";
    if (std::stol(std::string(text)) > gold) return "You have only " + std::to_string(gold) + " gold.";
    return "";
  };
  const FieldResult result = EditField(bet);
  ConsoleGotoXY(1, 3);
  if (result.ending == Ending::cancelled)
    PipeWriteLn("|07You keep your gold.");
  else
    PipeWriteLn(Text("|07You bet ") + result.value + " gold.");
  CloseSession();
  return 0;
}
