// A door that keeps busy, so that a signal or a hang-up can land anywhere.
//
//   stress_door <drop file>          everything a door does, round after
//                                    round: a paged colour display (with
//                                    "stress.ans" in the working directory),
//                                    pipe writing, line input, a wait for Enter
//   stress_door <drop file> write    colour lines without end, as fast as the
//                                    link takes them
//   stress_door <drop file> compute  "Computing" once, then work without any
//                                    console operation, for ever
//   stress_door <drop file> torn     colour text and half a sequence, then a
//                                    wait for a key
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

void ColourLine(int line) {
  PipeWriteLn(Text("|14Pipe |12writing |10line |11") + IntToStr(line) + "|07 |17on blue|16");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  const std::string_view mode = argc > 2 ? argv[2] : "";
  if (mode == "write") {
    for (int line = 0;; ++line) ColourLine(line);
  }
  if (mode == "compute") {
    PipeWriteLn("|14Computing");
    volatile unsigned long long sum = 0;
    for (unsigned long long i = 0;; ++i) sum = sum + i * i;
  }
  if (mode == "torn") {
    PipeWrite("|14Colour art");
    PipeWrite("|17 on blue");
    RawWrite("\x1b[");
    GetKey();
    return 0;
  }
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int round = 0;; ++round) {
    DisplayFile("stress", true);
    for (int line = 0; line < 20; ++line) ColourLine(line);
    PipeWrite("|15Name: ");
    GetLine(3, 20, letters, "");
    PipeWriteLn("|13Press ENTER");
    while (GetKey() != 13) {
    }
  }
}
