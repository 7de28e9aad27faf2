// dropgen: writes a drop file of any of the five formats, as a board would,
// so that a door can be tried locally with each of them. The usage text
// below lists its options.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "drop_writer.h"

namespace {

constexpr const char* usage =
    "usage: dropgen [--format door32|doorsys|chain|dorinfo|bbsdev] [--alias NAME]\n"
    "               [--name \"REAL NAME\"] [--minutes N] [--ansi|--plain]\n"
    "               [--lines N] [--node N] [--security N] [--bbs NAME]\n"
    "               [--socket N] [--crlf] [--output PATH]\n"
    "               [--utf8] [--logoff TIME] [--columns N] [--cterm VERSION] [--local]\n"
    "\n"
    "Writes a drop file of any of the five formats, as a board would, to try a\n"
    "door without one, and prints its path (for bbsdev, the BBSDEV_DRP=...\n"
    "setting to start a door with).\n"
    "\n"
    "  --format F     door32 (DOOR32.SYS, the default), doorsys (DOOR.SYS),\n"
    "                 chain (CHAIN.TXT), dorinfo (DORINFOn.DEF, n the node) or\n"
    "                 bbsdev (BBSDEV.DRP: UTF-8, CR LF line ends, a caller on\n"
    "                 standard I/O in IBM437 by default, logged off --minutes\n"
    "                 from now)\n"
    "  --alias NAME   the caller's alias (default sysop)\n"
    "  --name NAME    the caller's real name (default \"Local Sysop\")\n"
    "  --minutes N    minutes left (default 60)\n"
    "  --ansi         an ANSI caller (the default); --plain: plain text\n"
    "  --lines N      screen lines, in DOOR.SYS and CHAIN.TXT (default 24)\n"
    "  --node N       node number (default 1)\n"
    "  --security N   security level (default 100)\n"
    "  --bbs NAME     the board's name (default \"Door Kit Local\")\n"
    "  --socket N     a caller on a socket: DOOR32.SYS comm type 2 and\n"
    "                 descriptor N (default: a local caller, 0 and 0)\n"
    "  --crlf         CR LF line ends instead of LF (BBSDEV.DRP has them always)\n"
    "  --utf8         bbsdev: the caller's character set UTF-8 (default IBM437)\n"
    "  --logoff TIME  bbsdev: the logoff time as written (2026-08-29T20:00:00Z),\n"
    "                 or \"\" for none (default: --minutes from now)\n"
    "  --columns N    bbsdev: the screen's columns (default 80)\n"
    "  --cterm V      bbsdev: the caller's terminal is CTerm version V (1.332)\n"
    "  --local        bbsdev: the sysop at the board's own keyboard\n"
    "  --output PATH  where to write (default: the format's own file name in\n"
    "                 the working directory)\n"
    "  --help         this text\n";

// Ends with status 2 for a bad command line, where a failed write gives 1. Being noreturn, it lets
// callers go on as if their check had passed.
[[noreturn]] void Usage(const char* problem) {
  std::cerr << "dropgen: " << problem << "\n" << usage;
  std::exit(2);
}

int Number(const std::string& option, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // An empty text needs its own test, since strtol then stops at once on the terminator and gives
  // 0. Trailing characters are refused ("12x"), leading blanks are not. A number too big for long
  // comes back as the largest or smallest long, so the range test catches it as well, and what
  // passes fits an int.
  if (*text == '\0' || *end != '\0' || value < -32768 || value > 99999)
    Usage(("not a number for " + option + ": " + text).c_str());
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  Caller caller;
  std::string formatName = "door32";
  bool crlf = false;
  bool logoffGiven = false;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop's own ++i then steps
    // past it. Call it once per option. The next argument is taken whatever it looks like:
    // "--alias --crlf" sets the alias to "--crlf".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(("missing value for " + option).c_str());
      return argv[++i];
    };
    // Acts as soon as it is reached, so later arguments are not checked, though a bad one before
    // it has already ended the run.
    if (option == "--help") {
      std::cout << usage;
      return 0;
    }
    // Kept as text and looked up after the loop. When an option is repeated, the last one counts.
    if (option == "--format") formatName = value();
    else if (option == "--alias") caller.alias = value();
    else if (option == "--name") caller.name = value();
    else if (option == "--minutes") caller.minutes = Number(option, value());
    else if (option == "--ansi") caller.emulation = 1;
    else if (option == "--plain") caller.emulation = 0;
    else if (option == "--lines") caller.lines = Number(option, value());
    else if (option == "--node") caller.node = Number(option, value());
    else if (option == "--security") caller.security = Number(option, value());
    else if (option == "--bbs") caller.bbs = value();
    else if (option == "--socket") {
      // Both fields are used by door32 and bbsdev: "--socket 5" writes 2 and 5 as the first two
      // lines of DOOR32.SYS, and "socket" and 5 in BBSDEV.DRP unless --local is given.
      caller.commType = 2;
      caller.commHandle = Number(option, value());
    }
    else if (option == "--crlf") crlf = true;
    else if (option == "--utf8") caller.utf8 = true;
    else if (option == "--logoff") {
      caller.logoff = value();
      // An empty logoff is a valid choice, so the string alone can't tell --logoff "" from no
      // option at all.
      logoffGiven = true;
    }
    else if (option == "--columns") caller.columns = Number(option, value());
    else if (option == "--cterm") caller.cterm = value();
    else if (option == "--local") caller.local = true;
    else if (option == "--output") output = value();
    else Usage(("unknown option " + option).c_str());
  }

  DropFormat format;
  // Usage doesn't return, so format is set whenever the lines below read it.
  if (!DropFormatNamed(formatName, format)) Usage(("unknown format " + formatName).c_str());
  // Done after the loop so that --minutes counts wherever it stands on the command line.
  if (!logoffGiven) caller.logoff = LogoffIn(caller.minutes);
  const std::string standardName = DropFileName(format, caller);
  const std::string path = output.empty() ? standardName : output;
  // Binary mode keeps the line ends exactly as DropFileText made them; an existing file is
  // replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << DropFileText(format, caller, crlf);
  // Closed before the test because buffered text may fail to reach the disk only now. A failed
  // open leaves the stream in error too, so the one check covers opening, writing and closing.
  out.close();
  if (!out) {
    std::cerr << "dropgen: cannot write " << path << "\n";
    return 1;
  }
  if (format == DropFormat::bbsDev) {
    // The board names the file in the environment, by its absolute path.
    char* absolute = realpath(path.c_str(), nullptr);
    // realpath needs the file to exist, so this comes after the write. If it fails, the path is
    // printed as given. The buffer it allocates is ours to free, and freeing null does nothing.
    std::cout << "BBSDEV_DRP=" << (absolute != nullptr ? absolute : path) << "\n";
    std::free(absolute);
    return 0;
  }
  // The other formats print the path as given, relative or not.
  std::cout << path << "\n";
  return 0;
}
