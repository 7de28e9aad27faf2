#include "session_fields.h"

std::string CallerFields(const DoorSession& s) {
  auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  return "bbsName=" + quoted(s.bbsName) + " commType=" + std::to_string(s.commType) +
         " commHandle=" + std::to_string(s.commHandle) + " baudRate=" +
         std::to_string(s.baudRate) + " localMode=" + std::to_string(s.localMode) +
         " userRecord=" + std::to_string(s.userRecord) + " realName=" + quoted(s.realName) +
         " aliasName=" + quoted(s.aliasName) + " securityLevel=" +
         std::to_string(s.securityLevel) + " minutesLeft=" + std::to_string(s.minutesLeft) +
         " emulation=" + std::to_string(s.emulation) + " screenLines=" +
         std::to_string(s.screenLines);
}
