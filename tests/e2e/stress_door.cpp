// A door that keeps busy with everything a door does, round after round, so
// that a signal or a hang-up can land anywhere: a paged colour display, pipe
// writing, line input, and a wait for Enter.
//
//   stress_door <drop file>      (with "stress.ans" in the working directory)
#include <string_view>

#include "doorkit.h"

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int round = 0;; ++round) {
    DisplayFile("stress", true);
    for (int line = 0; line < 20; ++line)
      PipeWriteLn(Text("|14Pipe |12writing |10line |11") + IntToStr(line) + "|07 |17on blue|16");
    PipeWrite("|15Name: ");
    GetLine(3, 20, letters, "");
    PipeWriteLn("|13Press ENTER");
    while (GetKey() != 13) {
    }
  }
}
