// A game's screen in columns: a coloured status row of 80 columns and a
// table of scores, padded and centred by the columns the caller sees.
#include <cstdint>
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

struct Player {
  const char* name;
  std::int64_t gold;  // more than 32 bits hold
  int turns;
};

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const Player players[] = {{"Maren", 5000000000, 12}, {"Tobin", 72000, 3}, {"Ysolde", 950, 30}};
  ClearScreen();
  // Codes add up: |#1F is white on blue, |14 makes only the text yellow.
  const std::string status = "|#1F " + AsPipeText(Session.aliasName) + "  |14" +
                             std::string(IntToStr(MinutesLeft())) + "|15 minutes left";
  PipeWriteAddingLn(PadRight(status, 80));
  PipeWriteAddingLn("|#07" + PadCenter("|11The richest in the realm", 80));
  PipeWriteAddingLn("|08" + Repeat('-', 80));
  for (const Player& player : players)
    PipeWriteAddingLn("|14" + PadRight(player.name, 20) + "|15" + PadLeft(std::string(IntToStr(player.gold)), 16) +
                      "|07" + PadLeft(std::string(IntToStr(player.turns)) + " turns", 12));
  PipeWriteAdding("|CR|07Press any key to go on.");
  GetKey();
  CloseSession();
  return 0;
}
