// The console's state, as one record, and what the console's files share.
// Not installed.
//
// Where the caller's bytes wait on their way out:
//
// 1. A console operation (a ConsoleWrite, a cursor move, a clear) runs its
//    bytes through the output interpreter into a ScreenOutput of 1 KiB on
//    the stack; it goes on whenever it fills and at the end of the
//    operation. Nothing stays there between operations. (In efficient
//    mode a run of a kilobyte or more that goes on as it came passes it
//    by, straight on to `pending`.)
// 2. In the default mode it goes on straight to the link: a write of the
//    link per operation, and one more per KiB beyond the first.
// 3. In efficient mode it goes on to `pending` (16 KiB) instead, which is
//    passed to the link when it fills, at the end of the operation, or,
//    inside output blocks (ConsoleOutputBlock, and the kit's own writers
//    and file display), when the outermost block ends. Before every wait
//    (a key, a delay, the probe's answer) and at shutdown it is passed on
//    whatever the depth.
//
// So the caller never waits on bytes the door has written: at the latest
// they go when the door next waits or ends.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/console.h"

#include "console/key_decoder.h"
#include "console/hangup.h"
#include "console/kept_screen.h"
#include "console/screen.h"
#include "links/in_use.h"
#include "platform/in_use.h"

namespace doorkit::detail {

// The caller's link as the sysop or the door chose it (link_choice.cpp).
struct LinkChoice {
  // The choice in force, for the messages; a socket waiting for DOOR32.SYS.
  char chosen[256] = "stdio";
  bool sysopChose = false;
  bool waitingForSocket = false;
  bool waitingTelnet = false;
};

struct ConsoleState {
  static constexpr std::size_t pendingCapacity = 16384;

  ScreenModel screen;
  KeyDecoder keys;
  // The screen cell by cell, where the door keeps it.
  KeptScreen kept;

  // A key already decided by ConsoleKeyPressed and not yet read.
  Key heldKey;
  // The scan code ConsoleReadKey owes after the 0 it gave for a special
  // key (0: none).
  std::uint8_t scanCodeDue = 0;
  bool inputEnded = false;
  // The last idle pause waited its full length for input and none came:
  // the next test for a key (GetKey's next pass) need not ask the link
  // again. It saves one system call of the two each pass of a waiting door
  // would make.
  bool inputQuiet = false;
  // The window size has been told by the link.
  bool windowKnown = false;

  // The sysop's switches (DOORKIT_EFFICIENT, DOORKIT_UTF8): 1 on, 0 off,
  // -1 not set. Read at start-up; a fresh console has them unset, as a
  // test's own world does.
  int sysopEfficient = -1;
  int sysopUtf8 = -1;
  int sysopAscii = -1;
  bool doorChoseEfficient = false;
  bool doorChoseUtf8 = false;
  bool doorChoseAscii = false;
  // The mode in force (the switch where set, the door's choice otherwise).
  bool efficient = false;
  // ASCII stand-ins are chosen: each operation turns them on for a plain
  // caller (the screen's `ascii`), as the caller's kind says (the
  // session's emulation, 1 for ANSI; the kit's start points it there).
  bool asciiChosen = false;
  const std::uint8_t* callerKind = nullptr;

  // What efficient mode has gathered and not yet passed on. The length is
  // read by the signal handler's last-resort ending.
  char pending[pendingCapacity] = {};
  volatile std::size_t pendingLength = 0;
  int blockDepth = 0;
  // Console operations that wrote, counted: whether anything was written
  // between two moments.
  std::uint64_t writes = 0;

  // After shutdown the console still writes, straight to the link, but
  // runs no safe point.
  bool shutDown = false;

  // The hang-up path (console/hangup.cpp), and how the end of the
  // caller's input ends the session.
  HangUpState hangUp;
  void (*onInputEnd)() = nullptr;
  LinkChoice link;
  // Where the console's own complaints go besides standard error: the
  // sysop's log, where one is named (the session layer puts it in).
  void (*toSysopLog)(std::string_view text) = nullptr;

  // The caller's terminal as far as it is known (the probe, the door, the
  // sysop's DOORKIT_TERMINAL, which wins), and whether its end of a row is.
  CallerTerminal terminal;
  bool rowsEndKnown = false;
  bool sysopTerminalSet = false;
  // CTerm's last-column flag has been turned on (it is turned off at the
  // end); the link can be written to (the console has started it).
  bool lastColumnFlagOn = false;
  bool linkReady = false;
  // CTerm's iCE colours are on (art that asks for them is being shown).
  bool iceColorsOn = false;
  // CTerm's font in its slot 0, where the kit chose another than its own
  // (0, CP437).
  std::uint8_t font = 0;
  // An RGB colour was sent (reset at the session's end), and the caller's
  // terminal takes xterm's 24-bit form (the door's word).
  bool rgbSent = false;
  // The terminal sends the mouse's reports (turned off at the end).
  bool mouseOn = false;
  bool trueColor = false;

  // What the drop file states of the caller's terminal: its character set
  // (a probe then changes nothing), one that is neither CP437 nor UTF-8
  // (ASCII stand-ins for every caller), and its window size, taken where
  // the link tells none.
  bool charsetStated = false;
  bool asciiForEveryCaller = false;
  int statedWidth = 0;
  int statedHeight = 0;
  // The kit's own drawing is under way (ConsoleOwnDrawing).
  int ownDrawing = 0;

  // The console has been started (once a process: a reset keeps it).
  bool started = false;
  // The system's tables as the one table of earlier versions, filled at
  // each ConsoleSystemPlatform call (platform_as_one.cpp).
  ConsolePlatform asOne{};
};

extern constinit ConsoleState console;

// Every console operation, every wait and every block of a file read
// passes here first: if a hang-up or termination is pending, the session
// ends now. `waitingForCaller`: a wait for a key (or the probe's answer),
// which only the caller could end. Costs one test otherwise.
inline void SafePoint(bool waitingForCaller = false) {
  if (console.hangUp.requested) [[unlikely]]
    TakeHangUp(waitingForCaller);
}

// CTerm's last-column flag turned off, as it is sent at the end.
inline constexpr std::string_view ctermFlagOff = "\x1b[=4l";
inline constexpr std::string_view iceColorsOff = "\x1b[?33l";
inline constexpr std::string_view ctermFontBack = "\x1b[0;0 D";
inline constexpr std::string_view mouseOff = "\x1b[?1006l\x1b[?1000l";

// ---- Shared by the console's files ----

// Passes on what efficient mode has gathered.
void FlushPending();
// Asks the link for the window size and follows it. Inline in every
// operation: the default mode's file display runs one per byte.
inline void FollowScreenSize() {
  ScreenModel& screen = console.screen;
  int width = screen.width, height = screen.height;
  console.windowKnown = Link().screenSize(width, height);
  if (!console.windowKnown && console.statedWidth > 0) [[unlikely]] {
    width = console.statedWidth;
    height = console.statedHeight;
    console.windowKnown = true;
  }
  if (width != screen.width || height != screen.height) [[unlikely]]
    ScreenResize(screen, width, height);
}
// Makes the modes in force those the switches and the door chose.
void SettleChoices();
// The sysop's switches, read from the environment at start-up.
void ReadSysopSwitches();
// Before every wait: nothing gathered waits with the door, and a hang-up
// is taken (`forCaller`: a wait for a key or the probe's answer).
void BeforeWait(bool forCaller);

}  // namespace doorkit::detail
