/*
 * Turns a session record into one line of name=value pairs from two tables. The first table's
 * fields are written whatever they hold; the second's are skipped while their value text is empty,
 * so a record without them gives a shorter line. The order is the tables' own, so equal values
 * always give equal lines.
 */
#include "session_fields.h"

#include <utility>

std::string CallerFields(const doorkit::DoorSession& s) {
  // The quotes make an empty text show as '' and a trailing blank visible; a quote inside the text
  // is not escaped.
  auto quoted = [](std::string_view text) {
    std::string value = "'";
    value.append(text).append("'");
    return value;
  };
  // Taking long long makes a bool print as 0 or 1 and a one-byte field as a number, not a
  // character.
  auto number = [](long long value) { return std::to_string(value); };
  const std::pair<const char*, std::string> fields[] = {
      {"bbsName", quoted(s.bbsName)},        {"commType", number(s.commType)},
      {"commHandle", number(s.commHandle)},  {"baudRate", number(s.baudRate)},
      {"localMode", number(s.localMode)},    {"userRecord", number(s.userRecord)},
      {"realName", quoted(s.realName)},      {"aliasName", quoted(s.aliasName)},
      {"securityLevel", number(s.securityLevel)}, {"minutesLeft", number(s.minutesLeft)},
      {"emulation", number(s.emulation)},    {"screenLines", number(s.screenLines)},
      {"node", number(s.node)},
  };
  // BBSDEV.DRP's own fields, where they hold something.
  const std::pair<const char*, std::string> stated[] = {
      {"screenWidth", s.screenWidth != 0 ? number(s.screenWidth) : ""}, {"rip", s.rip ? "1" : ""},
      {"callerKey", s.callerKey.empty() ? "" : quoted(s.callerKey)},
      {"charset", s.charset.empty() ? "" : quoted(s.charset)},
      {"language", s.language.empty() ? "" : quoted(s.language)},
      {"ctermVersion", s.ctermVersion.empty() ? "" : quoted(s.ctermVersion)},
      {"logoffTime", s.logoffTime != 0 ? number(s.logoffTime) : ""},
      {"boardName", s.boardName.empty() ? "" : quoted(s.boardName)},
      {"sysopName", s.sysopName.empty() ? "" : quoted(s.sysopName)},
      {"accessLevel", s.accessLevel.empty() ? "" : quoted(s.accessLevel)},
      {"lastFlag", s.lastFlag ? "1" : ""},
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += ' ';
    out.append(name).append("=").append(value);
  }
  // An empty value means "not stated", which is why the table tests each text before quoting it:
  // quoted("") would be '' and count as held.
  for (const auto& [name, value] : stated)
    if (!value.empty()) out.append(" ").append(name).append("=").append(value);
  return out;
}
