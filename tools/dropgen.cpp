// dropgen: writes a drop file of any of the four formats, as a board would,
// so that a door can be tried locally with each of them. The usage text
// below lists its options.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Turns command-line options into one small text file and prints the path it was written to. main
// fills a Caller, whose defaults stand for options not given, and hands it to the builder for the
// chosen format. Each builder returns the file's lines in order, without line ends, so the writing
// loop alone applies LF or CR LF. A bad option, number or format ends the program through Usage
// before the output is opened, so an existing file stays as it was.
struct Caller {
  std::string format = "door32";
  std::string alias = "sysop";
  std::string name = "Local Sysop";
  int minutes = 60;
  bool ansi = true;
  int lines = 24;
  int node = 1;
  int security = 100;
  std::string bbs = "Door Kit Local";
  bool crlf = false;
  std::string output;
};

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8, pass
// through.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Without a space, find gives npos and substr returns the whole name.
std::string FirstName(const std::string& name) { return name.substr(0, name.find(' ')); }

// Everything after the first space: "Mary Ann Lee" gives "Ann Lee", and a single word gives an
// empty string.
std::string LastName(const std::string& name) {
  std::size_t space = name.find(' ');
  return space == std::string::npos ? "" : name.substr(space + 1);
}

std::vector<std::string> Door32(const Caller& c) {
  return {"0",      "0",          "38400",  c.bbs, "1", c.name, c.alias, std::to_string(c.security),
          std::to_string(c.minutes), c.ansi ? "1" : "0", std::to_string(c.node)};
}

std::vector<std::string> DoorSys(const Caller& c) {
  return {
      "COM0:", "38400", "8", std::to_string(c.node), "38400", "Y", "Y", "Y", "Y", c.name,
      "Local, Host", "000-000-0000", "000-000-0000", "", std::to_string(c.security), "1",
      "12/22/26", std::to_string(c.minutes * 60), std::to_string(c.minutes), c.ansi ? "GR" : "NG",
      std::to_string(c.lines), "N", "", "1", "12/31/99", "1", "X", "0", "0", "0", "9999",
      "01/01/80", "/bbs/main/", "/bbs/gen/", "Sysop", c.alias, "00:00", "Y", c.ansi ? "Y" : "N",
      "Y", "7", "0", "12/22/26", "00:00", "00:00", "999", "0", "0", "0", "", "0", "0",
  };
}

std::vector<std::string> ChainTxt(const Caller& c) {
  return {"1",          c.alias,     c.name,      "",        "30",      "M", "0", "12/22/26",
          "80",         std::to_string(c.lines), std::to_string(c.security), "0", "0",
          c.ansi ? "1" : "0", "0",   std::to_string(c.minutes * 60), "/bbs/gfiles/",
          "/bbs/data/", "door.log",  "38400",    "0",        c.bbs,     "Sysop", "0", "0", "0",
          "0",          "0",         "0",        "8N1"};
}

// The real name is split over two lines in capitals: "Local Sysop" becomes LOCAL and SYSOP. The
// alias is not written.
std::vector<std::string> Dorinfo(const Caller& c) {
  return {Upper(c.bbs),   "SYSOP",         "LOCAL", "COM0", "38400 BAUD,N,8,1", "0",
          Upper(FirstName(c.name)), Upper(LastName(c.name)), "LOCAL", c.ansi ? "1" : "0",
          std::to_string(c.security), std::to_string(c.minutes), "-1"};
}

constexpr const char* usage =
    "usage: dropgen [--format door32|doorsys|chain|dorinfo] [--alias NAME]\n"
    "               [--name \"REAL NAME\"] [--minutes N] [--ansi|--plain]\n"
    "               [--lines N] [--node N] [--security N] [--bbs NAME]\n"
    "               [--crlf] [--output PATH]\n"
    "\n"
    "Writes a drop file of any of the four formats, as a board would, to try a\n"
    "door without one, and prints its path.\n"
    "\n"
    "  --format F     door32 (DOOR32.SYS, the default), doorsys (DOOR.SYS),\n"
    "                 chain (CHAIN.TXT) or dorinfo (DORINFOn.DEF, n the node)\n"
    "  --alias NAME   the caller's alias (default sysop)\n"
    "  --name NAME    the caller's real name (default \"Local Sysop\")\n"
    "  --minutes N    minutes left (default 60)\n"
    "  --ansi         an ANSI caller (the default); --plain: plain text\n"
    "  --lines N      screen lines, in DOOR.SYS and CHAIN.TXT (default 24)\n"
    "  --node N       node number (default 1)\n"
    "  --security N   security level (default 100)\n"
    "  --bbs NAME     the board's name (default \"Door Kit Local\")\n"
    "  --crlf         CR LF line ends instead of LF\n"
    "  --output PATH  where to write (default: the format's own file name in\n"
    "                 the working directory)\n"
    "  --help         this text\n";

// Callers rely on this never returning: they carry on without a check of their own.
[[noreturn]] void Usage(const char* problem) {
  std::cerr << "dropgen: " << problem << "\n" << usage;
  std::exit(2);
}

int Number(const std::string& option, const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // An end pointer short of the terminator rejects "12x". A value too large for long is clamped by
  // strtol, so the range test rejects it too.
  if (*text == '\0' || *end != '\0' || value < -32768 || value > 99999)
    Usage(("not a number for " + option + ": " + text).c_str());
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  Caller caller;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Advances the loop's own index, so the value is not read as an option next. It is taken even
    // when it starts with a dash, which lets "--minutes -5" through.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage(("missing value for " + option).c_str());
      return argv[++i];
    };
    // Acts as soon as it is reached, but a mistake earlier on the command line has already ended
    // the program with status 2.
    if (option == "--help") {
      std::cout << usage;
      return 0;
    }
    if (option == "--format") caller.format = value();
    else if (option == "--alias") caller.alias = value();
    else if (option == "--name") caller.name = value();
    else if (option == "--minutes") caller.minutes = Number(option, value());
    else if (option == "--ansi") caller.ansi = true;
    else if (option == "--plain") caller.ansi = false;
    else if (option == "--lines") caller.lines = Number(option, value());
    else if (option == "--node") caller.node = Number(option, value());
    else if (option == "--security") caller.security = Number(option, value());
    else if (option == "--bbs") caller.bbs = value();
    else if (option == "--crlf") caller.crlf = true;
    else if (option == "--output") caller.output = value();
    else Usage(("unknown option " + option).c_str());
  }

  std::vector<std::string> lines;
  std::string standardName;
  if (caller.format == "door32") {
    lines = Door32(caller);
    standardName = "DOOR32.SYS";
  } else if (caller.format == "doorsys") {
    lines = DoorSys(caller);
    standardName = "DOOR.SYS";
  } else if (caller.format == "chain") {
    lines = ChainTxt(caller);
    standardName = "CHAIN.TXT";
  } else if (caller.format == "dorinfo") {
    lines = Dorinfo(caller);
    // Node 3 gives DORINFO3.DEF.
    standardName = "DORINFO" + std::to_string(caller.node) + ".DEF";
  } else {
    Usage(("unknown format " + caller.format).c_str());
  }

  const std::string path = caller.output.empty() ? standardName : caller.output;
  // Binary mode keeps a platform from turning LF into CR LF, so --crlf alone decides the line
  // ends. An existing file is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << (caller.crlf ? "\r\n" : "\n");
  // Closing flushes the buffered text, so the test below catches a failed last write as well as a
  // failed open.
  out.close();
  if (!out) {
    std::cerr << "dropgen: cannot write " << path << "\n";
    return 1;
  }
  // Standard output carries the path only after success, so a script can capture it.
  std::cout << path << "\n";
  return 0;
}
