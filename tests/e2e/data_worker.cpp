// One node of a multi-node door game, as the data-file tests run it: it
// makes CHANGES changes to FILE, each adding one to the counter on the
// first line ("count N") and one line of its own ("ID K"), and reports each
// change that succeeded with one line ("ID K") appended to REPORT.
//
//   data_worker FILE CHANGES ID REPORT
//
// With CHANGES "hold" it makes one change that never ends: it writes
// "holding" to REPORT from inside the change, under the exclusive lock, and
// waits there until it is killed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const int changes = std::atoi(argv[2]);
  const std::string id = argv[3];
  const int report = open(argv[4], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (report < 0) return 2;
  if (std::string(argv[2]) == "hold") {
    ChangeDataFile(argv[1], [&](std::string& contents) {
      contents += "never kept\n";
      if (write(report, "holding\n", 8) != 8) std::_Exit(4);
      for (;;) pause();
      return true;
    });
    return 5;
  }
  for (int k = 0; k < changes; ++k) {
    const std::string line = id + " " + std::to_string(k) + "\n";
    const DataFileResult changed = ChangeDataFile(argv[1], [&](std::string& contents) {
      long count = 0;
      if (contents.rfind("count ", 0) == 0) count = std::atol(contents.c_str() + 6);
      const std::size_t firstEnd = contents.find('\n');
      const std::string rest = firstEnd == std::string::npos ? "" : contents.substr(firstEnd + 1);
      contents = "count " + std::to_string(count + 1) + "\n" + rest + line;
      return true;
    });
    if (!changed) {
      std::fprintf(stderr, "%s\n", changed.reason.c_str());
      return 3;
    }
    // One write to a file opened for appending: never torn by another's.
    if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 4;
  }
  return 0;
}
