// A welcome for SyncTERM's callers: the door in the Amiga's Topaz and a
// fanfare as they come in, where the caller's terminal is CTerm; the same
// welcome, silent and in the PC's font, everywhere else. The kit puts
// CTerm's own font back when the door ends.
#include <cerrno>
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc < 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  ConsoleProbeTerminal();  // CTerm? (a drop file or the sysop may have said)
  ClearScreen();
  SelectFont("Amiga Topaz 1+");
  PipeWriteLn("|14  The Hall of Heroes");
  // Played while the welcome goes on; notes CTerm would drop are the
  // door's mistake, for its log.
  const SystemResult played = PlayMusic("T160 L8 O4 C E G > C4", MusicPlay::background);
  if (played.error == EINVAL) DoorLog("the fanfare: " + played.reason);
  PipeWriteAddingLn("|07  Welcome, |15" + AsPipeText(Session.aliasName) + "|07.");
  PipeWrite("|07  Press any key...");
  GetKey();
  CloseSession();
  return 0;
}
