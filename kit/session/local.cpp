// Local mode: the sysop at the keyboard, or a door author playing their own
// game, in their own terminal and with no drop file.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "doorkit/console.h"
#include "doorkit/dropfile.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "session/internal.h"

namespace doorkit {

namespace {

// The locale's character set is UTF-8: LC_ALL, LC_CTYPE or LANG, the first
// one set, names it ("en_US.UTF-8", "C.utf8").
bool LocaleSpeaksUtf8() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = std::getenv(name);
    if (locale != nullptr && locale[0] != '\0') break;
  }
  if (locale == nullptr) return false;
  const Text upper = UpperString(Text(locale));
  const std::string_view seen = upper.View();
  return seen.find("UTF-8") != std::string_view::npos || seen.find("UTF8") != std::string_view::npos;
}

// Valid UTF-8, so that it may be kept as the kit keeps caller text.
bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The login name: LOGNAME, else the user's own entry.
std::string_view LoginName() {
  const char* name = std::getenv("LOGNAME");
  if (name != nullptr && name[0] != '\0') return name;
  const passwd* user = getpwuid(getuid());
  if (user != nullptr && user->pw_name != nullptr && user->pw_name[0] != '\0') return user->pw_name;
  return "sysop";
}

}  // namespace

OpenResult OpenLocalSession(const LocalCaller& caller) {
  const std::string_view alias = caller.alias.empty() ? LoginName() : caller.alias;
  if (ValidUtf8(alias))
    detail::Cp437FromUtf8(Session.aliasName, alias);
  else
    Session.aliasName = alias;
  Session.realName = Session.aliasName;
  Session.commType = 0;
  Session.commHandle = 0;
  Session.localMode = true;
  Session.emulation = 1;
  Session.node = 0;
  Session.minutesLeft = caller.minutes < unlimitedMinutes ? caller.minutes : unlimitedMinutes;
  if (ConsoleWindowKnown()) {
    const int rows = ConsoleScreenHeight();
    Session.screenLines = static_cast<std::uint8_t>(rows > 255 ? 255 : rows);
    const int columns = ConsoleScreenWidth();
    Session.screenWidth = static_cast<std::uint16_t>(columns > 65535 ? 65535 : columns);
  }
  // The locale states the character set, as a drop file would: the
  // sysop's DOORKIT_UTF8 still wins.
  const bool utf8 = LocaleSpeaksUtf8();
  Session.charset = utf8 ? "UTF-8" : "IBM437";
  detail::ConsoleStateCharset(utf8 ? detail::StatedCharset::utf8 : detail::StatedCharset::cp437);
  StartSessionClock(static_cast<std::int16_t>(Session.minutesLeft));
  return dropFileOpened;
}

}  // namespace doorkit
