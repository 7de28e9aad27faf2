// VORNEL1, the sample door: what the board starts for a caller.
//
//   vornel1 <drop file>
//
// Every way it ends gives exit status 0, except a failed configuration file,
// which stops it with the I/O error code.
#include <string_view>

#include "body.h"
#include <doorkit/console.h>
#include <doorkit/dropfile.h>
#include <doorkit/session.h>

using namespace doorkit;

namespace {

constexpr std::string_view usageText[] = {
    "",
    "VORNEL1 : A simple sample door program",
    "",
    "Syntax  : VORNEL1 <Path and filename of drop file>",
    "Example : vornel1 /bbs/door32.sys",
    "          vornel1 /bbs/door.sys",
    "          vornel1 /bbs/door/dorinfo1.def",
    "          vornel1 /bbs/chain.txt",
};

// The message line for each result of OpenSession; 0, and any other value,
// has none.
struct OpenMessage {
  OpenResult result;
  std::string_view line;
};

constexpr OpenMessage openMessages[] = {
    {dropFileNotFound, "ERROR: Drop file not found."},
    {dropFileReadError, "ERROR: Error reading drop file"},
    {dropFileUnknownType, "ERROR: Unknown drop file type"},
    {commPortFailed, "ERROR: Unable to open communications port"},
};

std::string_view MessageFor(OpenResult result) {
  for (const OpenMessage& m : openMessages)
    if (m.result == result) return m.line;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    for (std::string_view line : usageText) ConsoleWriteLine(line);
    return 0;
  }

  const OpenResult result = OpenSession(argv[1]);
  const std::string_view message = MessageFor(result);
  if (!message.empty()) ConsoleWriteLine(message);
  if (result != dropFileOpened) return 0;

  RunSampleBody();
  CloseSession();
  return 0;
}
