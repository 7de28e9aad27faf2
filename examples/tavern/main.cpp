// The Lamplight Tavern's start: what the board runs.
//
//   tavern <drop file>      (run it where its art/ directory is)
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <doorkit/doorkit.h>

#include "tavern.h"

using namespace doorkit;

int main(int argc, char** argv) {
  // The same to the caller, at a fraction of the machine's cost; a sysop
  // may still turn it off with DOORKIT_EFFICIENT=0.
  ConsoleSetEfficient(true);
  if (argc != 2) {
    ConsoleWriteLine("Syntax: tavern <path of drop file>");
    return 0;
  }
  if (OpenSession(argv[1]) != dropFileOpened) {
    ConsoleWriteLine("The tavern cannot read the drop file.");
    return 0;
  }
  // The guest book and the wall live in data/, the one directory the
  // board's user must be able to write (make install-doors DOOR_USER=...
  // makes it so); the sysop may name another with DOORKIT_DATA.
  SetDataDirectory("data");
  if (mkdir(DataDirectory().c_str(), 0750) != 0 && errno != EEXIST)
    DoorLog("the data directory " + DataDirectory() + ": " + std::strerror(errno));
  // The sign is drawn in CP437: an ANSI caller's terminal is asked whether
  // it speaks UTF-8 instead, unless the sysop has decided (DOORKIT_UTF8).
  // The same round trip tells the kit whether the terminal is SyncTERM's
  // (CTerm), whose rows then end as every other terminal's do; where the
  // sysop has decided, the terminal is asked that alone.
  if (AnsiCaller() && !ConsoleUtf8Decided())
    ConsoleSetUtf8(ConsoleProbeCharset() == ConsoleCharset::utf8);
  else if (AnsiCaller())
    ConsoleProbeTerminal();
  // The menu and the innkeeper's answer are windows: what they cover comes
  // back from the screen the console keeps. A plain caller's terminal gets
  // ASCII for the boxes and shades it cannot show (the sysop may say
  // otherwise with DOORKIT_ASCII).
  ConsoleKeepScreen(true);
  ConsoleSetAsciiStandIns(true);
  while (VisitTavern()) {
  }
  CloseSession();
  return 0;
}
