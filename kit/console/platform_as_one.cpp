// The one platform table of earlier versions of the kit, for the doors and
// tests built on them: a file of its own, linked only into those.
#include "doorkit/console.h"
#include "doorkit/platform.h"

#include "console/state.h"

namespace doorkit {

namespace {

// The one table's start-up made the link and the clock ready together.
void SystemStartUp() {
  SystemLink().startUp();
  SystemClock().startUp();
}

}  // namespace

const ConsolePlatform& ConsoleSystemPlatform() {
  const LinkPlatform& link = SystemLink();
  const ClockPlatform& clock = SystemClock();
  const FilePlatform& files = SystemFiles();
  // Filled at each call, in the console's record: a local static with an
  // initializer of its own would need the C++ runtime's guard.
  ConsolePlatform& systemAsOne = detail::console.asOne;
  systemAsOne = {
      .startUp = SystemStartUp,
      .restore = link.restore,
      .writeOutput = link.writeOutput,
      .readInput = link.readInput,
      .screenSize = link.screenSize,
      .sleep = clock.sleep,
      .monotonicNs = clock.monotonicNs,
      .timeOfDay = clock.timeOfDay,
      .hangUp = link.noteHangUp,
      .startGraceTimer = clock.startGraceTimer,
      .openFile = files.openFile,
      .readFile = files.readFile,
      .closeFile = files.closeFile,
      .entryExists = files.entryExists,
  };
  return systemAsOne;
}

void ConsoleUsePlatform(const ConsolePlatform& platform) {
  UseLinkPlatform({
      .startUp = platform.startUp,
      .restore = platform.restore,
      .writeOutput = platform.writeOutput,
      .readInput = platform.readInput,
      .screenSize = platform.screenSize,
      .noteHangUp = platform.hangUp,
  });
  UseClockPlatform({
      .startUp = [] {},  // the one table's link start-up did it all
      .sleep = platform.sleep,
      .monotonicNs = platform.monotonicNs,
      .timeOfDay = platform.timeOfDay,
      .startGraceTimer = platform.startGraceTimer,
  });
  FilePlatform files = SystemFiles();
  files.openFile = platform.openFile;
  files.readFile = platform.readFile;
  files.closeFile = platform.closeFile;
  files.entryExists = platform.entryExists;
  UseFilePlatform(files);
  ConsoleReset();
}

}  // namespace doorkit
