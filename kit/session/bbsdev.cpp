// BBSDEV.DRP, the drop file that states plainly what the four older
// formats leave to guesswork: the link, the character set, the window, the
// terminal, a key for the caller and the moment of the forced logoff. It is
// read strictly: a file the format calls invalid is refused, with its line
// and what is wrong told to the sysop, and never guessed around.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit/console.h"
#include "doorkit/dropfile.h"
#include "doorkit/log.h"
#include "doorkit/session.h"

#include "console/cp437.h"
#include "console/internal.h"
#include "links/links.h"
#include "platform/escaped.h"
#include "platform/in_use.h"
#include "session/internal.h"
#include "session/state.h"

namespace doorkit {

namespace {

constexpr int formatLines = 19;
// Of each line this much is kept; the rest is still checked, then dropped.
constexpr std::size_t lineRoom = 1024;
// Where no logoff time is given: longer than any call.
constexpr std::int64_t noLogoffMinutes = unlimitedMinutes;

// What the file stated that the session acts on, once it has been read.
detail::SessionState::BbsDevStated& stated = detail::sessionState.bbsDev;

// ---- Reading the fields ----

// Digits alone, at most `most`.
bool Whole(std::string_view text, std::int64_t most, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= most;
}

// "MAJOR.MINOR", each digits.
bool Version(std::string_view text, std::int64_t& major, std::int64_t& minor) {
  const std::size_t dot = text.find('.');
  return dot != std::string_view::npos && Whole(Prefix(text, dot), 99999, major) &&
         Whole(Slice(text, dot + 1, text.size()), 99999, minor);
}

bool Flag(std::string_view text, bool& value) {
  if (text != "Y" && text != "N") return false;
  value = text == "Y";
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool LeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "2026-08-29T20:00:00Z" exactly: seconds since 1970 UTC.
bool UtcTime(std::string_view text, std::int64_t& seconds) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return false;
  std::int64_t year, month, day, hour, minute, second;
  if (!Whole(Slice(text, 0, 4), 9999, year) || !Whole(Slice(text, 5, 2), 12, month) ||
      !Whole(Slice(text, 8, 2), 31, day) || !Whole(Slice(text, 11, 2), 23, hour) ||
      !Whole(Slice(text, 14, 2), 59, minute) || !Whole(Slice(text, 17, 2), 60, second))
    return false;
  constexpr int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || day < 1) return false;
  if (day > monthDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0)) return false;
  seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// The next character of valid UTF-8 at `at`.
std::uint32_t NextCharacter(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::uint32_t character = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) character = character << 6 | (byte(at + i) & 0x3F);
  at += length;
  return character;
}

detail::StatedCharset CharsetOf(std::string_view name) {
  for (std::string_view utf8 : {"UTF-8", "csUTF8"})
    if (detail::SameLetters(name, utf8)) return detail::StatedCharset::utf8;
  for (std::string_view cp437 : {"IBM437", "cp437", "437", "csPC8CodePage437"})
    if (detail::SameLetters(name, cp437)) return detail::StatedCharset::cp437;
  return detail::StatedCharset::other;
}

// ---- The lines ----

// The communications types a Linux door cannot use, refused by name.
constexpr std::string_view hardwareTypes[] = {"serial", "winserial", "uart", "fossil"};

// Each line of the format, in order: checked by its rules and stored,
// nullptr, or what is wrong with it.
using LineStore = const char* (*)(std::string_view text);

constexpr LineStore lineStores[formatLines] = {
    // 1: the format's version
    [](std::string_view text) -> const char* {
      std::int64_t major = 0, minor = 0;
      if (!Version(text, major, minor)) return "is not a version MAJOR.MINOR";
      return major == 1 ? nullptr : "is a version other than 1.x";
    },
    // 2: the communications type
    [](std::string_view text) -> const char* {
      if (text == "local" || text == "stdio") {
        Session.commType = 0;
        Session.localMode = text == "local";
        return nullptr;
      }
      if (text == "socket") {
        Session.commType = 2;
        Session.localMode = false;
        return nullptr;
      }
      for (std::string_view hardware : hardwareTypes)
        if (text == hardware) return "names a hardware link, which a Linux door cannot use";
      return "names no communications type (local, stdio or socket)";
    },
    // 3: its parameter
    [](std::string_view text) -> const char* {
      if (Session.commType == 0) return text.empty() ? nullptr : "must be empty for a local or stdio link";
      std::int64_t descriptor = 0;
      if (!Whole(text, 0x7FFFFFFF, descriptor)) return "is not the socket's descriptor";
      Session.commHandle = static_cast<std::int32_t>(descriptor);
      return nullptr;
    },
    // 4: the alias
    [](std::string_view text) -> const char* {
      if (text.empty()) return "has no alias";
      detail::Cp437FromUtf8(Session.aliasName, text);
      Session.realName = Session.aliasName;
      return nullptr;
    },
    // 5: the caller's key
    [](std::string_view text) -> const char* {
      if (text.empty()) return "has no key for the caller";
      Session.callerKey = text;
      return nullptr;
    },
    // 6: the screen's width
    [](std::string_view text) -> const char* {
      std::int64_t width = 0;
      if (!Whole(text, 65535, width) || width == 0) return "is not a screen width from 1 to 65535";
      Session.screenWidth = static_cast<std::uint16_t>(width);
      return nullptr;
    },
    // 7: its height
    [](std::string_view text) -> const char* {
      std::int64_t height = 0;
      if (!Whole(text, 65535, height) || height == 0) return "is not a screen height from 1 to 65535";
      stated.height = static_cast<int>(height);
      Session.screenLines = static_cast<std::uint8_t>(height > 255 ? 255 : height);
      return nullptr;
    },
    // 8: ANSI
    [](std::string_view text) -> const char* {
      bool ansi = false;
      if (!Flag(text, ansi)) return "is not Y or N (ANSI)";
      Session.emulation = ansi ? 1 : 0;
      return nullptr;
    },
    // 9: RIP
    [](std::string_view text) -> const char* { return Flag(text, Session.rip) ? nullptr : "is not Y or N (RIP)"; },
    // 10: the CTerm version
    [](std::string_view text) -> const char* {
      stated.ctermMajor = stated.ctermMinor = 0;
      if (text.empty()) return nullptr;
      std::int64_t major = 0, minor = 0;
      if (!Version(text, major, minor)) return "is not a CTerm version MAJOR.MINOR";
      stated.ctermMajor = static_cast<int>(major);
      stated.ctermMinor = static_cast<int>(minor);
      Session.ctermVersion = text;
      return nullptr;
    },
    // 11: the forced logoff time
    [](std::string_view text) -> const char* {
      if (text.empty()) {
        Session.minutesLeft = static_cast<std::uint16_t>(noLogoffMinutes);
        return nullptr;
      }
      std::int64_t logoff = 0;
      if (!UtcTime(text, logoff)) return "is not a logoff time in UTC as 2026-08-29T20:00:00Z";
      const std::int64_t now = ConsoleUtcSeconds();
      if (logoff <= now) return "is a logoff time that has passed";
      Session.logoffTime = logoff;
      // The session clock counts whole minutes of the day: the time ends
      // as the minute of the logoff begins.
      const std::int64_t minutes = (logoff - (now - now % 60)) / 60;
      Session.minutesLeft = static_cast<std::uint16_t>(minutes < noLogoffMinutes ? minutes : noLogoffMinutes);
      return nullptr;
    },
    // 12: the character set
    [](std::string_view text) -> const char* {
      if (text.empty()) return "names no character set";
      Session.charset = text;
      return nullptr;
    },
    // 13: the language
    [](std::string_view text) -> const char* {
      Session.language = text;
      return nullptr;
    },
    // 14: the board's software
    [](std::string_view text) -> const char* {
      detail::Cp437FromUtf8(Session.bbsName, text);
      return nullptr;
    },
    // 15: the board's name
    [](std::string_view text) -> const char* {
      if (text.empty()) return "has no board name";
      detail::Cp437FromUtf8(Session.boardName, text);
      return nullptr;
    },
    // 16: the sysop's name
    [](std::string_view text) -> const char* {
      detail::Cp437FromUtf8(Session.sysopName, text);
      return nullptr;
    },
    // 17: the access level
    [](std::string_view text) -> const char* {
      std::int64_t level = 0;
      if (text == "sysop" || text == "cosysop")
        level = text == "sysop" ? 255 : 254;
      else if (!Whole(text, 0x7FFFFFFF, level))
        return "is not an access level (a number, sysop or cosysop)";
      Session.securityLevel = static_cast<std::int32_t>(level);
      Session.accessLevel = text;
      return nullptr;
    },
    // 18: the node
    [](std::string_view text) -> const char* {
      std::int64_t node = 0;
      if (!Whole(text, 0x7FFFFFFF, node)) return "is not a node number";
      Session.node = static_cast<std::int32_t>(node);
      return nullptr;
    },
    // 19: the last flag, kept
    [](std::string_view text) -> const char* { return Flag(text, Session.lastFlag) ? nullptr : "is not Y or N"; },
};

const char* Store(int line, std::string_view text) { return lineStores[line - 1](text); }

// ---- The file ----

// Splits the file into lines, checking what the format asks of every
// byte: no byte-order mark, every CR followed by its LF, UTF-8 throughout.
// Each of the first 19 lines is stored as it ends; reading stops after
// the 19th (a later minor version's lines are not this reader's).
struct LineReader {
  char line[lineRoom];
  std::size_t length = 0;
  int number = 1;        // the line being read
  bool afterCr = false;  // a CR, its LF still to come
  // UTF-8: continuation bytes still to come, and the least and most the
  // next one may be.
  int continuations = 0;
  unsigned char least = 0x80, most = 0xBF;
  std::int64_t offset = 0;  // bytes read so far
  std::int64_t bomSeen = 0;  // bytes of a byte-order mark at the start
  const char* problem = nullptr;

  bool Done() const { return problem != nullptr || number > formatLines; }

  void Fail(const char* what) { problem = what; }

  void EndLine() {
    if (continuations > 0) return Fail("is not UTF-8");
    if (const char* wrong = Store(number, std::string_view(line, length))) return Fail(wrong);
    ++number;
    length = 0;
  }

  void Take(unsigned char byte) {
    const std::int64_t at = offset++;
    if (at < 3 && bomSeen == at && byte == static_cast<unsigned char>("\xEF\xBB\xBF"[at]) && ++bomSeen == 3)
      return Fail("starts with a byte-order mark");
    if (afterCr) {
      afterCr = false;
      if (byte != '\n') return Fail("has a CR without its LF");
      return EndLine();
    }
    if (continuations > 0) {
      if (byte < least || byte > most) return Fail("is not UTF-8");
      --continuations;
      least = 0x80;
      most = 0xBF;
    } else if (byte >= 0x80) {
      if (byte >= 0xC2 && byte <= 0xDF) {
        continuations = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        continuations = 2;
        if (byte == 0xE0) least = 0xA0;  // no overlong form
        if (byte == 0xED) most = 0x9F;   // no surrogate
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        continuations = 3;
        if (byte == 0xF0) least = 0x90;
        if (byte == 0xF4) most = 0x8F;  // nothing past U+10FFFF
      } else {
        return Fail("is not UTF-8");
      }
    } else if (byte == '\r') {
      afterCr = true;
      return;
    } else if (byte == '\n') {
      return EndLine();
    }
    if (length < sizeof line) line[length++] = static_cast<char>(byte);
  }

  // The end of the file: a last line without its line end is still read.
  void End() {
    if (Done()) return;
    if (afterCr) return Fail("has a CR without its LF");
    if (length > 0 || continuations > 0) EndLine();
    if (!Done()) Fail("is missing");
  }
};

// The sysop is told, in the log and on standard error (once where the
// log is standard error): the file, the line and what is wrong.
void Tell(std::string_view path, int line, const char* what) {
  char shownPath[4 * 256];
  detail::Escaped(Prefix(path, 255), shownPath, sizeof shownPath);
  char message[sizeof shownPath + 256];
  const int n = line > 0 ? std::snprintf(message, sizeof message, "%s line %d %s", shownPath, line, what)
                         : std::snprintf(message, sizeof message, "%s %s", shownPath, what);
  detail::LogAndTell(std::string_view(message, n > 0 ? static_cast<std::size_t>(n) : 0));
}

}  // namespace

void detail::Cp437FromUtf8(Text& into, std::string_view text) {
  into = Text();
  for (std::size_t at = 0; at < text.size();) {
    const std::uint32_t character = NextCharacter(text, at);
    const int byte = character < 0x80 ? static_cast<int>(character) : Cp437FromUnicode(character);
    into += static_cast<char>(byte >= 0 ? byte : '?');
  }
}

void detail::Cp437FromUtf8(NameText& into, std::string_view text) {
  Text whole;
  Cp437FromUtf8(whole, text);
  into = whole.View();
}

OpenResult ReadBbsDevDrp(std::string_view path) {
  const int handle = detail::Files().openFile(path);
  if (handle < 0) return dropFileNotFound;
  stated = detail::SessionState::BbsDevStated{};
  LineReader reader;
  char buffer[4096];
  long error = 0;
  while (!reader.Done()) {
    ConsoleSafePoint();
    const long n = detail::Files().readFile(handle, buffer, sizeof buffer);
    if (n < 0) error = -n;
    if (n <= 0) break;
    for (long i = 0; i < n && !reader.Done(); ++i) reader.Take(static_cast<unsigned char>(buffer[i]));
  }
  const int closed = detail::Files().closeFile(handle);
  if (error == 0 && closed < 0) error = -closed;
  if (error != 0) {
    char what[160];
    std::snprintf(what, sizeof what, "cannot be read: %s", std::strerror(static_cast<int>(error)));
    Tell(path, 0, what);
    return dropFileReadError;
  }
  reader.End();
  if (reader.problem != nullptr) {
    Tell(path, reader.number, reader.problem);
    return dropFileReadError;
  }
  return dropFileOpened;
}

void detail::ActOnBbsDev() {
  // The link the file names; the sysop's DOORKIT_LINK stands.
  if (Session.commType == 2) LinkFromStatedSocket(Session.commHandle);
  ConsoleStateCharset(CharsetOf(Session.charset));
  ConsoleStateScreenSize(Session.screenWidth, stated.height);
  if (!Session.ctermVersion.empty())
    ConsoleSetTerminal({CallerTerminal::Kind::cterm, stated.ctermMajor, stated.ctermMinor});
}

OpenResult OpenSessionFromEnvironment() {
  const char* path = std::getenv("BBSDEV_DRP");
  if (path == nullptr || path[0] == '\0') return dropFileNotFound;
  const OpenResult result = ReadBbsDevDrp(path);
  if (result != dropFileOpened) return result;
  detail::ActOnBbsDev();
  StartSessionClock(static_cast<std::int16_t>(Session.minutesLeft));
  return dropFileOpened;
}

}  // namespace doorkit
