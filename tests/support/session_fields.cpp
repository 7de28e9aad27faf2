#include "session_fields.h"

std::string CallerFields(const doorkit::DoorSession& s) {
  std::string out;
  auto text = [&](const char* name, std::string_view value) {
    out.append(out.empty() ? "" : " ").append(name).append("='").append(value).append("'");
  };
  auto number = [&](const char* name, long long value) {
    out.append(" ").append(name).append("=").append(std::to_string(value));
  };
  text("bbsName", s.bbsName);
  number("commType", s.commType);
  number("commHandle", s.commHandle);
  number("baudRate", s.baudRate);
  number("localMode", s.localMode);
  number("userRecord", s.userRecord);
  text("realName", s.realName);
  text("aliasName", s.aliasName);
  number("securityLevel", s.securityLevel);
  number("minutesLeft", s.minutesLeft);
  number("emulation", s.emulation);
  number("screenLines", s.screenLines);
  number("node", s.node);
  return out;
}
