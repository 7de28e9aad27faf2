#include "body.h"

#include <doorkit/console.h>
#include <doorkit/input.h>
#include <doorkit/output.h>
#include <doorkit/textfile.h>

using namespace doorkit;

namespace {

// Looked up in the working directory.
constexpr std::string_view configFile = "zandrel.cfg";
// Only shown, never opened.
constexpr std::string_view artFile = "kv-hof.ans";

constexpr std::uint8_t enterKey = 13;

}  // namespace

void RunSampleBody() {
  ClearScreen();

  TextFile config;
  if (!OpenTextFile(config, configFile)) RunTimeFileError(config, true, configFile);
  const Text line = ReadTextLine(config);
  if (config.Error() != 0) RunTimeFileError(config, false, configFile);
  CloseTextFile(config);

  ConsoleWriteLine(line);
  // No separator: a directory in the configuration line ends with "/".
  // One line, as the kit keeps text: at most 255 bytes.
  Text shown = "Ansi is ";
  shown += line;
  shown += artFile;
  ConsoleWriteLine(shown);
  PipeWriteLn("Press ENTER to quit");

  while (GetKey() != enterKey) {
  }
}
