// Drop files written as a board writes them: the five formats, line by
// line. dropgen writes them from the command line; the tests and the
// benchmarks write theirs with it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Caller {
  std::string alias = "sysop";
  std::string name = "Local Sysop";
  int minutes = 60;
  int emulation = 1;  // 1: ANSI (DOOR.SYS "GR", the others 1); 0: plain text
  int lines = 24;     // screen lines (DOOR.SYS and CHAIN.TXT)
  int node = 1;
  int security = 100;
  std::string bbs = "Door Kit Local";
  // DOOR32.SYS lines 1, 2 and 5: a local caller by default.
  int commType = 0;
  int commHandle = 0;
  int userRecord = 1;
  // BBSDEV.DRP's own: the link (a socket where commType is 2, else stdio,
  // or local), the window's columns (its rows are `lines`), the character
  // set, the CTerm version, and the logoff time as written (empty: none;
  // DropFileLines leaves it as it is, dropgen makes it now plus minutes).
  bool local = false;
  int columns = 80;
  bool utf8 = false;
  std::string cterm = "";
  std::string logoff = "";
  std::string key = "1";
  std::string board = "Door Kit Local";
  std::string sysop = "Local Sysop";
};

enum class DropFormat { door32, doorSys, chainTxt, dorinfo, bbsDev };

// "door32", "doorsys", "chain", "dorinfo" or "bbsdev"; false for any other
// name.
bool DropFormatNamed(std::string_view name, DropFormat& format);
// The logoff time `minutes` from now, as BBSDEV.DRP writes it
// ("2026-08-29T20:00:00Z").
std::string LogoffIn(int minutes);
// The name a board gives the file: DOOR32.SYS, DOOR.SYS, CHAIN.TXT,
// DORINFOn.DEF with n the node, or BBSDEV.DRP.
std::string DropFileName(DropFormat format, const Caller& caller);
// The file's lines, and the whole file with LF (or CR LF) line ends;
// BBSDEV.DRP always has CR LF, as its boards write it.
std::vector<std::string> DropFileLines(DropFormat format, const Caller& caller);
std::string DropFileText(DropFormat format, const Caller& caller, bool crlf = false);
