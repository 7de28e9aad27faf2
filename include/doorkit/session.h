// The session record, the hook table, the session clock, and how a session
// starts and ends.
//
// There is one session per process, in the global `Session`. The drop-file
// readers fill the caller's data into it; the kit keeps its small state in
// it; a door reads from it whatever it needs and may replace any hook.
//
// The kit starts by itself before `main`: the console is made ready, then
// `InitDoorKit` installs the hang-up and termination handler and the default
// hooks. A hang-up (SIGHUP) or termination (SIGTERM) ends the session as
// `EndSession` does, at the door's next safe point (ConsoleSafePoint), so
// that the closing output always follows everything written before it.
#pragma once

#include "language.h"

#include <cstdint>

#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

struct DoorSession {
  // ---- The caller, from the drop file ----
  Text bbsName;                   // name of the BBS software
  std::uint8_t commType = 0;      // link type; 0 means local
  std::int32_t commHandle = 0;    // port number or socket handle
  std::int32_t baudRate = 0;      // connection speed
  bool localMode = false;         // caller at the BBS's own console
  std::int32_t userRecord = 0;    // record number in the BBS's user file
  NameText realName;
  NameText aliasName;
  std::int32_t securityLevel = 0;
  std::uint16_t minutesLeft = 0;  // when the door starts
  std::uint8_t emulation = 0;     // exactly 1: ANSI; anything else: plain text
  std::uint8_t screenLines = 24;  // page length for DisplayFile
  // The board's node the caller is on: DOOR32.SYS line 11, DOOR.SYS line 4,
  // the n of DORINFOn.DEF; 0 from CHAIN.TXT, which has none.
  std::int32_t node = 0;

  // ---- What only BBSDEV.DRP states (empty, 0 or false from the others) ----
  // Its caller texts (the alias, the names) come in UTF-8 and are kept as
  // every caller text is, one CP437 byte a character ('?' for one CP437
  // lacks); realName holds the alias, as the format has no other name.
  std::uint16_t screenWidth = 0;  // columns
  bool rip = false;               // the caller's terminal takes RIP
  // A key for the caller that stays when the alias changes (a number or a
  // UUID, as the board wrote it): save a player's records under it.
  Text callerKey;
  // The caller's character set (an IANA name: "IBM437", "UTF-8") and
  // language (a BCP 47 tag: "en-US").
  Text charset;
  Text language;
  // The CTerm (SyncTERM) version the caller's terminal reported ("1.332");
  // empty when it is not known to be CTerm.
  Text ctermVersion;
  // The forced logoff, in seconds since 1970-01-01 00:00 UTC; 0: none.
  std::int64_t logoffTime = 0;
  Text boardName;
  Text sysopName;
  // The access level as written: a number, "sysop" or "cosysop";
  // securityLevel holds the number (255 for sysop, 254 for cosysop).
  Text accessLevel;
  // The last line's Y (true) or N, whose meaning the boards disagree on:
  // kept, never acted on.
  bool lastFlag = false;

  // ---- Kit state ----
  bool extendedKeys = true;      // GetKey returns cursor and editing keys
  bool lastKeyExtended = false;  // GetKey's last byte was a scan code
  bool displayFailed = false;    // the last DisplayFile found no file
  // Paging counter: 1 after ClearScreen; one more per line written by the
  // line writers and per line end of a paged file. Wraps from 255 to 0.
  std::uint8_t lineCount = 1;

  // ---- Hook table ----
  // Filled with the defaults by InitDoorKit, the one place they are set; a
  // door may store its own procedure in any slot. A hook runs inside the
  // kit operation that calls it; it may return, or end the process.
  void (*spareHookA)() = nullptr;              // not called by the kit
  void (*onInactivity)() = nullptr;            // 180 s without a key (GetKey)
  void (*spareHookB)(std::int32_t) = nullptr;  // not called by the kit
  void (*spareHookC)() = nullptr;              // not called by the kit
  void (*onFiveMinuteWarning)() = nullptr;     // five minutes left (GetKey)
  void (*onTimeExpired)() = nullptr;           // time run out (GetKey)
  void (*spareHookD)() = nullptr;              // not called by the kit
  // A full page (DisplayFile): 1 next page, 2 stop, 3 the rest without stops.
  std::uint8_t (*onPagePrompt)() = nullptr;
  void (*spareHookE)() = nullptr;              // not called by the kit

  bool fiveMinuteWarned = false;  // the warning has been given
};

extern DoorSession Session;

// The caller's terminal takes ANSI: Session.emulation is exactly 1. Colour,
// cursor and erase sequences go to such a caller alone.
inline bool AnsiCaller() { return Session.emulation == 1; }

// The session clock: the minute of day at which it started, and the minute
// at which the caller's time ends. Both are lowered by 1440 once, after the
// first midnight.
extern std::int16_t sessionStartMinute;
extern std::int16_t sessionEndMinute;

// Kit start-up: the signal handler, then the default hooks. Runs by itself
// before main; running it again only stores the defaults again.
void InitDoorKit();

// Ends the session on the console: attribute 7 (light grey on black), then a
// line end. The record, the hooks and the clock stay as they are.
void CloseSession();
// CloseSession, then exit status 0.
[[noreturn]] void EndSession();

void StartSessionClock(std::int16_t minutes);
// Minutes until the end of the caller's time (negative once it has passed).
std::int16_t MinutesLeft();
// hour * 60 + minute of the local time.
std::int16_t MinuteOfDay();
// hour * 3600 + minute * 60 + second of the local time.
std::int32_t SecondOfDay();

}  // namespace doorkit

#pragma GCC visibility pop
