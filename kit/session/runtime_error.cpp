// The run-time I/O error, which ends the process for a checked file
// operation that failed.
#include "doorkit/runtime_error.h"

#include <cerrno>
#include <cstdlib>

#include "doorkit/console.h"
#include "doorkit/text.h"

#include "console/internal.h"
#include "session/internal.h"
#include "platform/escaped.h"
#include "platform/ending.h"

namespace doorkit {

namespace {

struct Description {
  int code;
  std::string_view text;
};

constexpr Description descriptions[] = {
    {ioFileNotFound, "file not found"},
    {ioPathNotFound, "path not found"},
    {ioTooManyOpenFiles, "too many open files"},
    {ioAccessDenied, "access denied"},
};

std::string_view Describe(int code) {
  for (const Description& d : descriptions)
    if (d.code == code) return d.text;
  return "read fault";
}

}  // namespace

int IoErrorCode(int systemError, bool opening) {
  if (!opening) return ioReadFault;
  switch (systemError) {
    case ENOENT:
      return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ioPathNotFound;
    case EMFILE:
    case ENFILE:
      return ioTooManyOpenFiles;
    default:
      return ioAccessDenied;
  }
}

void RunTimeError(int code, std::string_view fileName) {
  detail::ConsoleShutdown();
  // The report is a line of its own, also after part of a file was shown.
  Text report = ConsoleWhereX() == 1 ? "" : "\r\n";
  report += "Runtime error ";
  AppendDecimal(report, code);
  report += ": ";
  report += Describe(code);
  if (!fileName.empty()) {
    // The name may come from outside the door: shown escaped.
    char name[4 * 256];
    report += " (";
    report += std::string_view(name, detail::Escaped(Prefix(fileName, 255), name, sizeof name));
    report += ")";
  }
  ConsoleWriteLine(report);
  // And for the sysop, where a log is named: a socket door's caller may be
  // gone, and its standard error reaches nobody.
  std::string_view line = report.View();
  if (line.starts_with("\r\n")) line.remove_prefix(2);
  detail::ToSysopLog(line);
  detail::EndProcess(code, "a run-time error");
}

}  // namespace doorkit
