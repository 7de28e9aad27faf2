/*
 * Turns a Caller into the text of one drop file. DropFileLines picks the builder for the format,
 * which returns its fields in order without line ends, and DropFileText joins them and adds the
 * ends. A field is known by its position alone, so the builders write an empty string where there
 * is no value instead of leaving the line out. Nothing is kept between calls.
 */
#include "drop_writer.h"

#include <time.h>

namespace {

// Changes ASCII a to z only, whatever the locale; all other bytes, such as those of UTF-8 letters,
// pass through as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Without a space, find gives npos and substr returns the whole name.
std::string FirstName(const std::string& name) { return name.substr(0, name.find(' ')); }

std::string LastName(const std::string& name) {
  std::size_t space = name.find(' ');
  // Splits at the first space, so "Mary Ann Lee" gives "Ann Lee". The npos test matters: npos + 1
  // wraps to 0, and a one-word name would come back as its own last name.
  return space == std::string::npos ? "" : name.substr(space + 1);
}

std::vector<std::string> Door32(const Caller& c) {
  return {std::to_string(c.commType), std::to_string(c.commHandle), "38400", c.bbs,
          std::to_string(c.userRecord), c.name, c.alias, std::to_string(c.security),
          std::to_string(c.minutes), std::to_string(c.emulation), std::to_string(c.node)};
}

// The time left goes in twice, first in seconds and then in minutes: 60 minutes gives "3600" and
// "60".
std::vector<std::string> DoorSys(const Caller& c) {
  return {
      "COM0:", "38400", "8", std::to_string(c.node), "38400", "Y", "Y", "Y", "Y", c.name,
      "Local, Host", "000-000-0000", "000-000-0000", "", std::to_string(c.security), "1",
      "12/22/26", std::to_string(c.minutes * 60), std::to_string(c.minutes), c.emulation == 1 ? "GR" : "NG",
      std::to_string(c.lines), "N", "", "1", "12/31/99", "1", "X", "0", "0", "0", "9999",
      "01/01/80", "/bbs/main/", "/bbs/gen/", "Sysop", c.alias, "00:00", "Y", c.emulation == 1 ? "Y" : "N",
      "Y", "7", "0", "12/22/26", "00:00", "00:00", "999", "0", "0", "0", "", "0", "0",
  };
}

// Alias comes before real name here, the reverse of Door32, and the time left is in seconds only.
std::vector<std::string> ChainTxt(const Caller& c) {
  return {"1",          c.alias,     c.name,      "",        "30",      "M", "0", "12/22/26",
          "80",         std::to_string(c.lines), std::to_string(c.security), "0", "0",
          c.emulation == 1 ? "1" : "0", "0",   std::to_string(c.minutes * 60), "/bbs/gfiles/",
          "/bbs/data/", "door.log",  "38400",    "0",        c.bbs,     "Sysop", "0", "0", "0",
          "0",          "0",         "0",        "8N1"};
}

std::vector<std::string> Dorinfo(const Caller& c) {
  return {Upper(c.bbs),   "SYSOP",         "LOCAL", "COM0", "38400 BAUD,N,8,1", "0",
          Upper(FirstName(c.name)), Upper(LastName(c.name)), "LOCAL", c.emulation == 1 ? "1" : "0",
          std::to_string(c.security), std::to_string(c.minutes), "-1"};
}

std::vector<std::string> BbsDev(const Caller& c) {
  const bool socket = c.commType == 2;
  // The local flag wins over a socket: with commType 2 and local set, the link is "local" and the
  // handle line stays empty.
  return {"1.0",
          c.local ? "local" : socket ? "socket" : "stdio",
          socket && !c.local ? std::to_string(c.commHandle) : "",
          c.alias,
          c.key,
          std::to_string(c.columns),
          std::to_string(c.lines),
          c.emulation == 1 ? "Y" : "N",
          "N",
          c.cterm,
          c.logoff,
          c.utf8 ? "UTF-8" : "IBM437",
          "en-US",
          c.bbs,
          c.board,
          c.sysop,
          std::to_string(c.security),
          std::to_string(c.node),
          "N"};
}

}  // namespace

std::string LogoffIn(int minutes) {
  // Widened before multiplying, so the seconds are worked out in time_t and not in int.
  const time_t at = time(nullptr) + static_cast<time_t>(minutes) * 60;
  tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Names match exactly, case included; on false, format is left untouched.
bool DropFormatNamed(std::string_view name, DropFormat& format) {
  if (name == "door32") format = DropFormat::door32;
  else if (name == "doorsys") format = DropFormat::doorSys;
  else if (name == "chain") format = DropFormat::chainTxt;
  else if (name == "dorinfo") format = DropFormat::dorinfo;
  else if (name == "bbsdev") format = DropFormat::bbsDev;
  else return false;
  return true;
}

std::string DropFileName(DropFormat format, const Caller& caller) {
  switch (format) {
    case DropFormat::door32: return "DOOR32.SYS";
    case DropFormat::doorSys: return "DOOR.SYS";
    case DropFormat::chainTxt: return "CHAIN.TXT";
    case DropFormat::bbsDev: return "BBSDEV.DRP";
    case DropFormat::dorinfo: break;
  }
  // Node 12 gives DORINFO12.DEF; the number is not padded or cut.
  return "DORINFO" + std::to_string(caller.node) + ".DEF";
}

std::vector<std::string> DropFileLines(DropFormat format, const Caller& caller) {
  switch (format) {
    case DropFormat::door32: return Door32(caller);
    case DropFormat::doorSys: return DoorSys(caller);
    case DropFormat::chainTxt: return ChainTxt(caller);
    case DropFormat::bbsDev: return BbsDev(caller);
    case DropFormat::dorinfo: break;
  }
  return Dorinfo(caller);
}

std::string DropFileText(DropFormat format, const Caller& caller, bool crlf) {
  std::string text;
  if (format == DropFormat::bbsDev) crlf = true;
  // The last line gets a line end too.
  for (const std::string& line : DropFileLines(format, caller)) text += line + (crlf ? "\r\n" : "\n");
  return text;
}
