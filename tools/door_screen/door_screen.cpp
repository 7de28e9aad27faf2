// door_screen: runs a door on a pseudo-terminal, plays the caller's part
// from the command line, and shows the screen as a real terminal emulator
// (libvterm) renders it: as text, or as an SVG picture.
//
// The usage text below says how it is run.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "door_terminal.h"

namespace {

// The kind is the option as typed, dashes included, and the value is still unescaped. Steps are
// collected first and run once the whole command line has been read, so a usage error never leaves
// a door running.
struct Step {
  std::string kind;
  std::string value;
};

// A backslash at the very end stands for itself, and one before any other letter gives that
// letter, so two backslashes make one. "\x41\r" becomes A and a carriage return.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'e') out += '\x1b';
    else if (c == 'x' && i + 2 < text.size()) {
      // The condition above makes sure that two characters follow the x; with fewer, the x is kept
      // as a plain letter.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // This skips one digit and lands on the second; the loop's own step passes it.
      i += 2;
    } else out += c;
  }
  return out;
}

// The sixteen PC colours as a VGA text screen shows them.
const char* const palette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Going through the text once, character by character, keeps the & of an entity just written from
// being escaped again. Quotes may stay, as the result is element text and not an attribute.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// One rectangle per run of background colour, one text span per run of
// foreground colour, in a monospace grid.
void WriteSvg(const DoorTerminal& door, int columns, int rows, const std::string& path) {
  // A cell is 9 by 18 units with a margin of 8 on each side, so 80x24 gives a picture of 736 by
  // 448.
  const int cw = 9, ch = 18;
  std::ofstream svg(path);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << columns * cw + 16 << "\" height=\""
      << rows * ch + 16 << "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
      << "font-size=\"15\">\n<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= rows; ++row) {
    // The row is UTF-8 and a box character takes several bytes, so it is split into characters
    // before it can be indexed by column.
    const std::vector<std::string> cells = Utf8Characters(door.Row(row));
    const int y = 8 + (row - 1) * ch;
    // The loop has no step of its own: each turn measures one run and goes on at its end.
    for (int column = 1; column <= columns;) {
      // Bits 4 to 6 are the background; the blink bit above them is left out, which keeps the
      // index below 8.
      int bg = (door.CellAttr(row, column) >> 4) & 7;
      int end = column;
      while (end <= columns && ((door.CellAttr(row, end) >> 4) & 7) == bg) ++end;
      // Black runs need no rectangle, as the whole picture is already filled with black.
      if (bg != 0)
        svg << "<rect x=\"" << 8 + (column - 1) * cw << "\" y=\"" << y << "\" width=\""
            << (end - column) * cw << "\" height=\"" << ch << "\" fill=\"" << palette[bg] << "\"/>\n";
      column = end;
    }
    // Text is drawn only as far as the row has characters, so cells is never read past its end.
    const int used = static_cast<int>(cells.size());
    for (int column = 1; column <= used;) {
      int fg = door.CellAttr(row, column) & 15;
      int end = column;
      while (end <= used && (door.CellAttr(row, end) & 15) == fg) ++end;
      std::string run;
      for (int c = column; c < end; ++c) run += cells[static_cast<std::size_t>(c - 1)];
      // A run of spaces shows nothing and is skipped. For the others, textLength stretches the run
      // to its cells, so the columns still line up in a font of another width.
      if (run.find_first_not_of(' ') != std::string::npos)
        svg << "<text x=\"" << 8 + (column - 1) * cw << "\" y=\"" << y + 14 << "\" fill=\""
            << palette[fg] << "\" xml:space=\"preserve\" textLength=\"" << (end - column) * cw
            << "\">" << Escaped(run) << "</text>\n";
      column = end;
    }
  }
  svg << "</svg>\n";
}

constexpr const char* usage =
    "usage: door_screen [steps] [--svg FILE] [--size COLSxROWS] [--dir DIR] [--cp437] -- command [args]\n"
    "\n"
    "Runs a door on a pseudo-terminal, plays the caller from the command line, and\n"
    "prints the screen as the libvterm terminal emulator shows it.\n"
    "\n"
    "Steps run in the order given:\n"
    "  --expect TEXT    wait (up to 10 s) until the screen shows TEXT\n"
    "  --send KEYS      send keys; \\r \\n \\t \\e \\\\ and \\xNN are understood\n"
    "  --wait SECONDS   let the door work for a while\n"
    "  --end SECONDS    wait (up to SECONDS) for the door to end by itself\n"
    "  --hangup         hang up: SIGHUP to the door, as a board sends it when the\n"
    "                   caller drops, then wait (up to 20 s) for the door to end\n"
    "Options:\n"
    "  --svg FILE       also draw the screen as an SVG picture\n"
    "  --size COLSxROWS the terminal's size (default 80x24)\n"
    "  --dir DIR        the door's working directory (default: this one)\n"
    "  --cp437          the terminal reads the door's bytes as CP437, as SyncTERM\n"
    "                   does (default: as UTF-8)\n"
    "  --help           this text\n"
    "\n"
    "The screen is printed when the steps are done (or the door ends). The exit\n"
    "status is the door's own once it has ended, 124 when an --expect, --end or\n"
    "--hangup waited in vain, and 0 when the door is still running. A door still\n"
    "running then (an --expect failed, the steps are done) is ended as a board\n"
    "ends one when its caller is gone: SIGHUP, a second, SIGTERM, a second more,\n"
    "then SIGKILL; standard error says which it took. The door's own endings\n"
    "(its hang-up handling, a save at exit) run.\n";

// The text goes to standard error with status 2, unlike --help, which prints it to standard output
// and succeeds.
[[noreturn]] void Usage() {
  std::cerr << usage;
  std::exit(2);
}

// A program named by a relative path is found from here, not from --dir.
std::string Absolute(const std::string& program) {
  // A name without a slash is left for the search along PATH, and an absolute one needs no change.
  if (program.find('/') == std::string::npos || program[0] == '/') return program;
  // With a null second argument realpath allocates the result, so it is freed below once copied. A
  // path that cannot be resolved is returned as it was given.
  char* path = realpath(program.c_str(), nullptr);
  if (path == nullptr) return program;
  std::string absolute = path;
  std::free(path);
  return absolute;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Step> steps;
  DoorOptions options;
  std::string svg;
  int i = 1;
  for (; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "--help") {
      std::cout << usage;
      return 0;
    }
    if (option == "--cp437") {
      options.cp437 = true;
      continue;
    }
    if (option == "--hangup") {
      steps.push_back({option, ""});
      continue;
    }
    // Every option from here on takes a value, so one that ends the line is a usage error.
    if (i + 1 >= argc) Usage();
    std::string value = argv[++i];
    if (option == "--expect" || option == "--send" || option == "--wait" || option == "--end") {
      steps.push_back({option, value});
    } else if (option == "--svg") {
      svg = value;
    } else if (option == "--dir") {
      options.workDir = value;
    } else if (option == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &options.columns, &options.rows) != 2) Usage();
    } else {
      Usage();
    }
  }
  // Whatever follows "--" belongs to the door, including arguments that look like options of this
  // program.
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty()) Usage();
  // This has to happen before the door starts, because the child changes to --dir before it runs
  // the program.
  options.command[0] = Absolute(options.command[0]);

  DoorTerminal door(options);
  int status = 0;
  for (const Step& step : steps) {
    if (step.kind == "--expect") {
      if (!door.WaitForText(step.value)) {
        std::cerr << "door_screen: the screen never showed \"" << step.value << "\"\n";
        // A failed wait ends the steps but not the program: the screen reached is still printed
        // and drawn, which shows what came instead.
        status = 124;
        break;
      }
    } else if (step.kind == "--send") {
      door.Send(Unescape(step.value));
    } else if (step.kind == "--end" || step.kind == "--hangup") {
      if (step.kind == "--hangup") door.Signal(SIGHUP);
      // A hang-up has a fixed limit of 20 seconds; --end brings its own.
      const double seconds = step.kind == "--hangup" ? 20 : std::atof(step.value.c_str());
      if (!door.WaitForExit(seconds)) {
        std::cerr << "door_screen: the door did not end within " << seconds << " s\n";
        status = 124;
        break;
      }
    } else {
      door.Settle(std::atof(step.value.c_str()));
    }
  }
  // Output still on its way gets a last 0.2 s to reach the screen, and a door that has just ended
  // is noticed.
  door.Settle(0.2);
  // The 124 of a failed wait takes precedence over the door's own status.
  if (door.Exited() && status == 0) status = door.ExitStatus();
  // The screen is shown before a running door is ended, so it has nothing that the door draws
  // while it handles the signals.
  std::cout << door.Screen();
  if (!svg.empty()) WriteSvg(door, options.columns, options.rows, svg);
  // A door still running is ended as a board ends one, so that its own
  // endings (a save at exit) run.
  if (!door.Exited()) {
    // The answer is empty when the door ended by itself in the meantime. The status is not changed
    // here: it stays 0 or 124.
    const std::string took = door.EndAsABoardDoes();
    if (!took.empty()) std::cerr << "door_screen: the door was still running: it was ended with " << took << "\n";
  }
  return status;
}
