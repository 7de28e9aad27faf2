// The Lamplight Tavern's start: what the board runs.
//
//   tavern <drop file>     any of the five formats (run it where its art/
//                          directory and tavern.ini are)
//   tavern                 with BBSDEV_DRP naming the drop file, as boards
//                          that write BBSDEV.DRP start a door
//   tavern --local [ALIAS] the sysop at the keyboard, in their own terminal
//   tavern --maintenance   no caller: the league's mail read in and handed
//                          on (from cron, or binkd's exec)
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

#include "settings.h"
#include "tavern.h"

using namespace doorkit;

namespace {

// The session, from what the board (or the sysop) gave: a drop file named
// on the command line, the one BBSDEV_DRP names, or none at all.
OpenResult Open(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--local" && argc <= 3)
    return OpenLocalSession({.alias = argc == 3 ? argv[2] : ""});
  if (argc == 2) return OpenSession(argv[1]);
  if (argc == 1) return OpenSessionFromEnvironment();
  return dropFileUnknownType;
}

}  // namespace

// The data directory, made where it is missing.
void UseDataDirectory() {
  // The guest book and the wall live in data/, the one directory the
  // board's user must be able to write (make install-doors DOOR_USER=...
  // makes it so); the sysop may name another with DOORKIT_DATA.
  SetDataDirectory("data");
  if (const DataFileResult made = MakeDataDirectory(); !made) DoorLog(made.reason);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--maintenance") {
    ReadTavernSettings("tavern.ini");
    UseDataDirectory();
    return MaintainTheLeague();
  }
  // The same to the caller, at a fraction of the machine's cost; a sysop
  // may still turn it off with DOORKIT_EFFICIENT=0.
  ConsoleSetEfficient(true);
  const bool usage = argc > 3 || (argc == 3 && std::string_view(argv[1]) != "--local") ||
                     (argc == 2 && std::string_view(argv[1]).starts_with("--") &&
                      std::string_view(argv[1]) != "--local") ||
                     (argc == 1 && std::getenv("BBSDEV_DRP") == nullptr);
  if (usage) {
    ConsoleWriteLine("Syntax: tavern <path of drop file>");
    ConsoleWriteLine("        tavern --local [alias]");
    ConsoleWriteLine("        tavern --maintenance");
    ConsoleWriteLine("        tavern, with BBSDEV_DRP naming the drop file");
    return 0;
  }
  if (Open(argc, argv) != dropFileOpened) {
    ConsoleWriteLine("The tavern cannot read the drop file.");
    return 0;
  }
  // Its name and the wall's length, where the sysop has changed them.
  ReadTavernSettings("tavern.ini");
  UseDataDirectory();
  // The other callers in the tavern: who is here, and what they say, shown
  // while the caller sits at the menu or in a field.
  if (const RoomResult joined = JoinRoom("tavern", "at the menu"); !joined) DoorLog(joined.reason);
  OnRoomMessage(HearTheRoom);
  // The sign is drawn in CP437: an ANSI caller's terminal is asked whether
  // it speaks UTF-8 instead, unless the sysop or the drop file has decided
  // (DOORKIT_UTF8, BBSDEV.DRP). The same round trip tells the kit whether
  // the terminal is SyncTERM's (CTerm), whose rows then end as every other
  // terminal's do. Where the sysop has decided the character set, the
  // terminal is asked that alone; a BBSDEV.DRP has told both.
  if (AnsiCaller() && !ConsoleUtf8Decided())
    ConsoleSetUtf8(ConsoleProbeCharset() == ConsoleCharset::utf8);
  else if (AnsiCaller() && Session.charset.empty())
    ConsoleProbeTerminal();
  // The mouse for the menu and the pop-ups, where the terminal is known to
  // report it (SyncTERM, xterm and their kin); keys work as ever.
  ConsoleSetMouse(true);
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
