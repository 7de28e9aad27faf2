// Drop files written as a board writes them: the four formats, line by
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
};

enum class DropFormat { door32, doorSys, chainTxt, dorinfo };

// "door32", "doorsys", "chain" or "dorinfo"; false for any other name.
bool DropFormatNamed(std::string_view name, DropFormat& format);
// The name a board gives the file: DOOR32.SYS, DOOR.SYS, CHAIN.TXT or
// DORINFOn.DEF with n the node.
std::string DropFileName(DropFormat format, const Caller& caller);
// The file's lines, and the whole file with LF (or CR LF) line ends.
std::vector<std::string> DropFileLines(DropFormat format, const Caller& caller);
std::string DropFileText(DropFormat format, const Caller& caller, bool crlf = false);
