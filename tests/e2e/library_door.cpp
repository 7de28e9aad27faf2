// A door as a door author writes one: its data saved from an atexit
// handler, and lines of its own written with printf beside the kit's.
//
//   library_door <drop file> <mode>
//     wait      waits for keys for ever (the session ends from outside)
//     enter     waits for Enter, closes the session and returns from main
//     spare     ends through a spare hook (EndSession)
//     display   shows "big.asc" again and again, without paging
//     missing   opens a file that is not there, with checked I/O
//     printf    writes two lines with printf, then waits for Enter
//     default, efficient
//               chooses that mode, tells the mode in force, waits for Enter
//     closed    closes the session, is hung up on (SIGHUP) and computes past
//               the grace time, then does a door's last work with the kit:
//               writes, shows "big.asc", reads and changes "book", and only
//               then waits for a key, which ends it
//     probe     asks the terminal which character set it speaks, shows the
//               answer on the second row, then each key as [code] until
//               Enter
//     menuN     a lightbar menu of N items ("item 1" ...) from row 3,
//               then "took item K" (or "cancelled"), then waits for Enter
//     rowends   asks the terminal what it is and tells it on row 1, then
//               draws screens that reach the ends of rows, each waiting
//               for a key: full rows with line ends and status texts in
//               row 1 and across row 24; a window in the bottom-right
//               corner, closed after a key (the screen kept); a field and a line read that
//               end in column 80; "rows.asc" paged; then "done"
//
// The handler appends one line to "saved": "saved", then "in a signal
// handler" or "in ordinary context", then "at column 1" when the closing
// output has been written before it.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <doorkit/doorkit.h>

using namespace doorkit;

namespace {

void SaveTheGame() {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  const bool inHandler = sigismember(&blocked, SIGHUP) == 1;
  if (FILE* saved = std::fopen("saved", "a")) {
    std::fprintf(saved, "saved %s%s\n", inHandler ? "in a signal handler" : "in ordinary context",
                 ConsoleWhereX() == 1 ? " at column 1" : "");
    std::fclose(saved);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || OpenSession(argv[1]) != dropFileOpened) return 1;
  std::atexit(SaveTheGame);
  const std::string_view mode = argv[2];
  PipeWrite("|14Playing");
  if (mode == "spare") Session.spareHookA();
  if (mode == "default" || mode == "efficient") {
    ConsoleSetEfficient(mode == "efficient");
    PipeWrite(ConsoleEfficient() ? "efficient mode in force" : "default mode in force");
  }
  if (mode == "display") {
    for (;;) DisplayFile("big.asc", false);
  }
  if (mode == "missing") {
    TextFile file;
    if (!OpenTextFile(file, "missing.cfg")) RunTimeFileError(file, true, "missing.cfg");
  }
  if (mode == "printf") {
    ClearScreen();
    std::printf("first\nsecond\n");
    std::fflush(stdout);
  }
  if (mode == "wait") {
    for (;;) GetKey();
  }
  if (mode == "closed") {
    CloseSession();
    raise(SIGHUP);
    // Past the grace time, with no safe point on the way.
    timespec pause{0, 150'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    PipeWriteLn("|14Saving");
    DisplayFile("big.asc", false);
    std::string book;
    ReadDataFile("book", book);
    ChangeDataFile("book", [&](std::string& contents) {
      contents = book + "saved after the session was closed\n";
      return true;
    });
    GetKey();
    return 3;  // not reached: the hang-up ends the key wait
  }
  if (mode == "keys") {
    // Each key's code; "s" shows the window size the link tells; "q" ends.
    for (std::uint8_t key; (key = GetKey()) != 'q';) {
      if (key == 's')
        PipeWrite(Text(" size ") + IntToStr(ConsoleScreenWidth()) + "x" + IntToStr(ConsoleScreenHeight()));
      else
        PipeWrite(Text(" [") + IntToStr(key) + "]");
    }
    CloseSession();
    return 0;
  }
  if (mode == "probe") {
    RawWriteLn("");
    const ConsoleCharset charset = ConsoleProbeCharset();
    PipeWrite(charset == ConsoleCharset::utf8 ? "utf8" : charset == ConsoleCharset::cp437 ? "cp437" : "unknown");
    for (std::uint8_t key; (key = GetKey()) != '\r';) PipeWrite(Text(" [") + IntToStr(key) + "]");
    PipeWrite(" done");
    CloseSession();
    return 0;
  }
  if (mode == "rowends") {
    const CallerTerminal terminal = ConsoleProbeTerminal();
    ConsoleKeepScreen(true);
    ClearScreen();
    if (terminal.kind == CallerTerminal::Kind::cterm)
      PipeWriteLn(Text("CTerm ") + IntToStr(terminal.major) + "." + IntToStr(terminal.minor));
    else
      PipeWriteLn(terminal.kind == CallerTerminal::Kind::other ? "another terminal" : "not known");
    RawWriteLn(std::string(80, '='));
    PipeWriteLn("after the full row");
    StatusWrite(1, 24, "status row" + std::string(70, '.'), 0x1F);
    RawWrite(std::string(80, '-'));
    StatusWrite(60, 1, "[status]", 0x1E);
    PipeWrite("next");
    GetKey();
    {
      Window window({.x = 41, .y = 15, .width = 40, .height = 10, .title = "Corner"});
      window.Write(1, 1, "inside");
      GetKey();
    }
    GetKey();
    const FieldResult field = EditField({.x = 71, .y = 8, .width = 10, .maxLength = 10});
    ConsoleGotoXY(1, 9);
    PipeWrite("field: " + field.value);
    ConsoleGotoXY(71, 10);
    const Text line = GetLine(0, 10, "abcdefghijklmnopqrstuvwxyz", "");
    PipeWrite(Text("line: ") + line);
    GetKey();
    ClearScreen();
    DisplayFile("rows.asc", true);
    PipeWrite("done");
  }
  if (mode.starts_with("menu")) {
    std::vector<std::string> texts;
    std::vector<MenuItem> items;
    for (int i = 1, n = StrToInt(mode.substr(4)); i <= n; ++i) texts.push_back("item " + std::to_string(i));
    for (const std::string& text : texts) items.push_back({0, text});
    ClearScreen();
    ConsoleGotoXY(1, 3);
    const MenuResult taken = LightbarMenu(items, {.y = 3});
    PipeWrite(taken.ending != Ending::accepted ? std::string("cancelled")
                                              : "took " + texts[static_cast<std::size_t>(taken.value)]);
  }
  while (GetKey() != '\r') {
  }
  CloseSession();
  return 0;
}
