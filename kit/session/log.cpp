#include "doorkit/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doorkit/console.h"
#include "doorkit/session.h"
#include "doorkit/text.h"

#include "platform/escaped.h"
#include "session/state.h"
#include "session/internal.h"
#include "platform/in_use.h"
#include "platform/control_byte.h"

namespace doorkit {

namespace {

constexpr int standardError = 2;
constexpr std::size_t longestLine = 4096;

detail::SessionState& theLog = detail::sessionState;

// The file the sysop or the door names, decided at the first line.
void Choose() {
  if (theLog.logChosen) return;
  theLog.logChosen = true;
  const char* sysop = std::getenv("DOORKIT_LOG");
  if (sysop != nullptr && sysop[0] != '\0') {
    theLog.sysopChoseLog = true;
    std::strncpy(theLog.logPath, sysop, sizeof theLog.logPath - 1);
    theLog.logPath[sizeof theLog.logPath - 1] = '\0';
  }
}

// A line's bytes: as they are, but a control byte is a blank.
void Put(char* line, std::size_t& length, std::string_view text) {
  for (char c : text) {
    if (length == longestLine - 1) return;  // room for the line end
    line[length++] = detail::ControlByte(c) ? ' ' : c;
  }
}

void PutNumber(char* line, std::size_t& length, long long value, int digits) {
  BoundedText<24> number;
  AppendDecimal(number, value);
  for (int pad = static_cast<int>(number.size()); pad < digits; ++pad) Put(line, length, "0");
  Put(line, length, number.View());
}

// The bytes written, or a negated error number.
long Append(int handle, const char* bytes, std::size_t count) {
  const auto append = detail::Files().appendFile;
  return append != nullptr ? append(handle, bytes, count) : -ENOSYS;
}

// The log file cannot be written (`negated`: why): standard error is told
// why, and takes the lines from now on.
void ToStandardError(int negated) {
  if (theLog.logHandle >= 0 && theLog.logHandle != standardError) detail::Files().closeFile(theLog.logHandle);
  theLog.logHandle = standardError;
  // The path is the sysop's or the door's: shown escaped.
  char path[4 * sizeof theLog.logPath];
  detail::Escaped(theLog.logPath, path, sizeof path);
  char why[sizeof path + 256];
  std::size_t length = 0;
  Put(why, length, "doorkit: the log ");
  Put(why, length, path);
  Put(why, length, " cannot be written (");
  Put(why, length, std::strerror(-negated));
  Put(why, length, "): logging to standard error");
  why[length++] = '\n';
  Append(standardError, why, length);
}

// Opens the chosen file; where it cannot be, standard error is told why.
// A file that has gone since it was opened (rotated away, deleted) is made
// again: lines appended to a file nobody can find are lost.
int Handle() {
  if (theLog.logHandle >= 0 && theLog.logHandle != standardError && !detail::Files().entryExists(theLog.logPath)) {
    detail::Files().closeFile(theLog.logHandle);
    theLog.logHandle = -1;
  }
  if (theLog.logHandle >= 0) return theLog.logHandle;
  theLog.logHandle = standardError;
  if (theLog.logPath[0] == '\0') return theLog.logHandle;
  const auto open = detail::Files().openAppend;
  const int handle = open != nullptr ? open(theLog.logPath) : -ENOSYS;
  if (handle >= 0)
    theLog.logHandle = handle;
  else
    ToStandardError(handle);
  return theLog.logHandle;
}

}  // namespace

void SetLogFile(std::string_view path) {
  Choose();
  if (theLog.sysopChoseLog) return;
  if (theLog.logHandle >= 0 && theLog.logHandle != standardError) detail::Files().closeFile(theLog.logHandle);
  theLog.logHandle = -1;
  const std::size_t n = path.size() < sizeof theLog.logPath - 1 ? path.size() : sizeof theLog.logPath - 1;
  std::memcpy(theLog.logPath, path.data(), n);
  theLog.logPath[n] = '\0';
}

void detail::LogAndTell(std::string_view text) {
  DoorLog(text);
  if (Handle() == standardError) return;
  char line[longestLine];
  std::size_t length = 0;
  Put(line, length, "doorkit: ");
  Put(line, length, text);
  line[length++] = '\n';
  Append(standardError, line, length);
}

void detail::ToSysopLog(std::string_view text) {
  Choose();
  if (theLog.logPath[0] == '\0') return;
  DoorLog(text);
}

void DoorLog(std::string_view text) {
  Choose();
  char line[longestLine];
  std::size_t length = 0;
  const LocalDate date = ConsoleDate();
  const TimeOfDay time = ConsoleTimeOfDay();
  // "2026-12-24 21:05:17": each number, then what follows it.
  const struct {
    int value, digits;
    const char* after;
  } stamp[] = {{date.year, 4, "-"},  {date.month, 2, "-"},  {date.day, 2, " "},
               {time.hour, 2, ":"}, {time.minute, 2, ":"}, {time.second, 2, ""}};
  for (const auto& part : stamp) {
    PutNumber(line, length, part.value, part.digits);
    Put(line, length, part.after);
  }
  Put(line, length, " node ");
  PutNumber(line, length, Session.node, 1);
  Put(line, length, " ");
  Put(line, length, Session.aliasName.empty() ? std::string_view("-") : Session.aliasName.View());
  Put(line, length, ": ");
  Put(line, length, text);
  line[length++] = '\n';
  const int handle = Handle();
  const long written = Append(handle, line, length);
  if (written != static_cast<long>(length) && handle != standardError && written != -EAGAIN) {
    // The file stopped taking lines (its disk is full, it went away), and
    // holds none of this one: it and the rest go to standard error, after
    // the reason.
    ToStandardError(written < 0 ? static_cast<int>(written) : -ENOSPC);
    Append(standardError, line, length);
  }
}


}  // namespace doorkit
