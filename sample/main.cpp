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

std::string_view OpenMessage(OpenResult result) {
  switch (result) {
    case dropFileNotFound:
      return "ERROR: Drop file not found.";
    case dropFileReadError:
      return "ERROR: Error reading drop file";
    case dropFileUnknownType:
      return "ERROR: Unknown drop file type";
    case commPortFailed:
      return "ERROR: Unable to open communications port";
    default:
      return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    for (std::string_view line : usageText) ConsoleWriteLine(line);
    return 0;
  }

  const OpenResult result = OpenSession(argv[1]);
  const std::string_view message = OpenMessage(result);
  if (!message.empty()) ConsoleWriteLine(message);
  if (result != dropFileOpened) return 0;

  RunSampleBody();
  CloseSession();
  return 0;
}
