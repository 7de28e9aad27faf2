#include "doorkit/dropfile.h"

#include <span>
#include <type_traits>

#include "doorkit/session.h"
#include "doorkit/textfile.h"

#include "links/links.h"
#include "session/internal.h"

namespace doorkit {

namespace {

// ---- Drop-file layouts ----
//
// A layout lists the lines a format uses, in file order, each with the
// longest text kept of it and where it goes. Every line up to the last one
// listed is read; lines not listed are read and skipped. Nothing past the
// last listed line is read.

using LineStore = void (*)(DoorSession& session, std::string_view line);

struct LineRule {
  int line;
  std::size_t maxLength;
  LineStore store;
};

// A number line into a field, keeping the low bits of a narrower field.
template <auto field>
void Number(DoorSession& session, std::string_view line) {
  using Field = std::remove_reference_t<decltype(session.*field)>;
  session.*field = static_cast<Field>(StrToInt(line));
}

// A text line into a field, cut to the field's length.
template <auto field>
void WholeLine(DoorSession& session, std::string_view line) {
  session.*field = line;
}

// "COMn:": the characters from the 4th up to the first colon.
void DoorSysPort(DoorSession& session, std::string_view line) {
  std::size_t colon = line.find(':');
  std::string_view port;
  if (colon != std::string_view::npos && colon > 3) port = Slice(line, 3, colon - 3);
  session.commHandle = StrToInt(port);
}

void DoorSysGraphics(DoorSession& session, std::string_view line) {
  session.emulation = line == "GR" ? 1 : 0;
}

void ChainRemote(DoorSession& session, std::string_view line) {
  session.localMode = StrToInt(line) == 0;
}

// WWIV, which defined the format, writes the seconds left with two decimals,
// right-aligned ("    3600.00"): the whole seconds before a decimal point
// count and the fraction is dropped. A line that is no number gives 0.
void ChainSecondsLeft(DoorSession& session, std::string_view line) {
  std::string_view whole = line;
  std::size_t point = line.find('.');
  if (point != std::string_view::npos) {
    whole = Prefix(line, point);
    for (char c : whole)
      if (c == '$' || c == '%') whole = {};  // a decimal number only
    for (char c : Slice(line, point + 1, line.size()))
      if (c < '0' || c > '9') whole = {};
  }
  session.minutesLeft = static_cast<std::uint16_t>(StrToInt(whole) / 60);
}

// "COMn": the 4th character alone.
void DorinfoPort(DoorSession& session, std::string_view line) {
  session.commHandle = line.size() >= 4 ? StrToInt(Slice(line, 3, 1)) : 0;
}

// The first name is already in realName; the format has no alias.
void DorinfoLastName(DoorSession& session, std::string_view line) {
  Text joined = session.realName;
  joined += ' ';
  joined += line;
  session.realName = joined;
}

// WWIV's writer puts 60 times the minutes left on line 9 (seconds, though
// the format says minutes), in every version from 2014 on; it names itself
// on line 4 as "WWIV" and its version. Every other board's line 9 is minutes.
bool WrittenByWwiv(std::string_view bbsName) {
  if (!bbsName.starts_with("WWIV")) return false;
  return bbsName.size() == 4 || (bbsName.size() > 5 && bbsName[4] == ' ' && bbsName[5] >= '0' && bbsName[5] <= '9');
}

void Door32MinutesLeft(DoorSession& session, std::string_view line) {
  std::int32_t value = StrToInt(line);
  if (WrittenByWwiv(session.bbsName)) value /= 60;
  session.minutesLeft = static_cast<std::uint16_t>(value);
}

constexpr LineRule door32SysLayout[] = {
    {1, 255, Number<&DoorSession::commType>},
    {2, 255, Number<&DoorSession::commHandle>},
    {3, 255, Number<&DoorSession::baudRate>},
    {4, 255, WholeLine<&DoorSession::bbsName>},
    {5, 255, Number<&DoorSession::userRecord>},
    {6, 30, WholeLine<&DoorSession::realName>},
    {7, 30, WholeLine<&DoorSession::aliasName>},
    {8, 255, Number<&DoorSession::securityLevel>},
    {9, 255, Door32MinutesLeft},
    {10, 255, Number<&DoorSession::emulation>},
    {11, 255, Number<&DoorSession::node>},
};

constexpr LineRule doorSysLayout[] = {
    {1, 255, DoorSysPort},
    {2, 255, Number<&DoorSession::baudRate>},
    {4, 255, Number<&DoorSession::node>},
    {10, 30, WholeLine<&DoorSession::realName>},
    {15, 255, Number<&DoorSession::securityLevel>},
    {19, 255, Number<&DoorSession::minutesLeft>},
    {20, 255, DoorSysGraphics},
    {21, 255, Number<&DoorSession::screenLines>},
    {36, 30, WholeLine<&DoorSession::aliasName>},
};

constexpr LineRule chainTxtLayout[] = {
    {2, 30, WholeLine<&DoorSession::aliasName>},
    {3, 30, WholeLine<&DoorSession::realName>},
    {10, 255, Number<&DoorSession::screenLines>},
    {11, 255, Number<&DoorSession::securityLevel>},
    {14, 255, Number<&DoorSession::emulation>},
    {15, 255, ChainRemote},
    {16, 255, ChainSecondsLeft},
    {20, 255, Number<&DoorSession::baudRate>},
    {21, 255, Number<&DoorSession::commHandle>},
};

constexpr LineRule dorinfoLayout[] = {
    {4, 255, DorinfoPort},
    {5, 255, Number<&DoorSession::baudRate>},
    {7, 30, WholeLine<&DoorSession::realName>},
    {8, 255, DorinfoLastName},
    {10, 255, Number<&DoorSession::emulation>},
    {11, 255, Number<&DoorSession::securityLevel>},
    {12, 255, Number<&DoorSession::minutesLeft>},
};

void LocalFromCommType(DoorSession& session) {
  session.localMode = session.commType == 0;
}

void LocalFromCommHandle(DoorSession& session) {
  session.localMode = session.commHandle == 0;
}

void DorinfoFinish(DoorSession& session) {
  session.aliasName = session.realName;
  LocalFromCommHandle(session);
}

OpenResult ReadLayout(std::string_view path, std::span<const LineRule> layout,
                      void (*afterClose)(DoorSession&)) {
  TextFile file;
  if (!OpenTextFile(file, Text(path))) return dropFileNotFound;
  int line = 0;
  for (const LineRule& rule : layout) {
    while (++line < rule.line) ReadTextLine(file);
    rule.store(Session, ReadTextLine(file, rule.maxLength));
  }
  bool clean = CloseTextFile(file);
  if (afterClose != nullptr) afterClose(Session);
  return clean ? dropFileOpened : dropFileReadError;
}

// The n of DORINFOn.DEF, from the file's own name: DORINFO1.DEF is node 1,
// DORINFO12.DEF node 12; a name with no number after DORINFO gives 0.
std::int32_t DorinfoNode(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const Text name = UpperString(slash == std::string_view::npos ? path : Slice(path, slash + 1, 255));
  const std::size_t at = name.View().find("DORINFO");
  if (at == std::string_view::npos) return 0;
  const std::string_view rest = Slice(name, at + 7, 255);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  return StrToInt(Prefix(rest, digits));
}

}  // namespace

OpenResult ReadDoor32Sys(std::string_view path) {
  return ReadLayout(path, door32SysLayout, LocalFromCommType);
}

OpenResult ReadDoorSys(std::string_view path) {
  return ReadLayout(path, doorSysLayout, LocalFromCommHandle);
}

OpenResult ReadChainTxt(std::string_view path) {
  return ReadLayout(path, chainTxtLayout, nullptr);
}

OpenResult ReadDorinfo(std::string_view path) {
  const OpenResult result = ReadLayout(path, dorinfoLayout, DorinfoFinish);
  if (result != dropFileNotFound) Session.node = DorinfoNode(Prefix(path, 255));
  return result;
}

OpenResult OpenSession(std::string_view path) {
  const Text given = path;
  const Text upper = UpperString(given);
  const std::string_view name = upper;
  auto names = [&](std::string_view kind) {
    return name.find(kind) != std::string_view::npos;
  };

  OpenResult result;
  bool door32 = false, bbsDev = false;
  if (names("DOOR.SYS"))
    result = ReadDoorSys(given);
  else if (names("CHAIN.TXT"))
    result = ReadChainTxt(given);
  else if (names("DORINFO"))
    result = ReadDorinfo(given);
  else if ((door32 = names("DOOR32.SYS")))
    result = ReadDoor32Sys(given);
  else if ((bbsDev = names("BBSDEV.DRP")))
    result = ReadBbsDevDrp(given);
  else
    return dropFileUnknownType;

  if (result != dropFileOpened) return result;
  if (bbsDev)
    detail::ActOnBbsDev();
  else  // a socket link that waits for the descriptor DOOR32.SYS names takes it
    detail::LinkFromDropFile(door32, Session.commType, Session.commHandle);
  // A grant above 32767 minutes arrives negative: time is then up at once.
  StartSessionClock(static_cast<std::int16_t>(Session.minutesLeft));
  return dropFileOpened;
}

}  // namespace doorkit
