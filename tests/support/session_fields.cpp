#include "session_fields.h"

#include <utility>

std::string CallerFields(const doorkit::DoorSession& s) {
  auto quoted = [](std::string_view text) {
    std::string value = "'";
    value.append(text).append("'");
    return value;
  };
  auto number = [](long long value) { return std::to_string(value); };
  const std::pair<const char*, std::string> fields[] = {
      {"bbsName", quoted(s.bbsName)},        {"commType", number(s.commType)},
      {"commHandle", number(s.commHandle)},  {"baudRate", number(s.baudRate)},
      {"localMode", number(s.localMode)},    {"userRecord", number(s.userRecord)},
      {"realName", quoted(s.realName)},      {"aliasName", quoted(s.aliasName)},
      {"securityLevel", number(s.securityLevel)}, {"minutesLeft", number(s.minutesLeft)},
      {"emulation", number(s.emulation)},    {"screenLines", number(s.screenLines)},
      {"node", number(s.node)},
      {"screenWidth", number(s.screenWidth)}, {"rip", number(s.rip)},
      {"callerKey", quoted(s.callerKey)},    {"charset", quoted(s.charset)},
      {"language", quoted(s.language)},      {"ctermVersion", quoted(s.ctermVersion)},
      {"logoffTime", number(s.logoffTime)},  {"boardName", quoted(s.boardName)},
      {"sysopName", quoted(s.sysopName)},    {"accessLevel", quoted(s.accessLevel)},
      {"lastFlag", number(s.lastFlag)},
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += ' ';
    out.append(name).append("=").append(value);
  }
  return out;
}
