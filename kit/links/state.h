// The system's links' state, as one record. Not installed.
#pragma once

#include <signal.h>
#include <termios.h>

#include "doorkit/platform.h"
#include "links/telnet.h"

namespace doorkit::detail {

extern const LinkPlatform systemLink;

struct LinkState {
  // ---- The table in use (link_in_use.cpp), and a copy of one put in ----
  const LinkPlatform* current = &systemLink;
  LinkPlatform replacement{};

  // ---- Standard input and output (stdio_link.cpp) ----
  // A terminal's modes as the door found them, to put back.
  struct SavedMode {
    volatile sig_atomic_t saved = 0;
    int fd = -1;
    termios mode{};
  };
  SavedMode savedInput;
  SavedMode savedOutput;
  // The window size, asked again after SIGWINCH.
  volatile sig_atomic_t resized = 1;
  int columns = 80;
  int rows = 24;
  bool sizeKnown = false;  // the terminal has told its window size

  // ---- A socket (socket_link.cpp) ----
  int socketFd = -1;
  // The board's socket, handed down (socket:N, telnet:N, a drop file's):
  // the board goes on with it after the door. Otherwise the door's own
  // connection (connect:, unix:).
  bool inherited = false;
  volatile sig_atomic_t lingered = 0;

  // ---- Telnet over another link (telnet_link.cpp) ----
  LinkPlatform telnetInner{};
  TelnetFilter telnet{};
  // Over the board's own socket, which outlives the door.
  bool telnetOnBoardsSocket = false;
  volatile sig_atomic_t telnetClosed = 0;
};

extern LinkState links;

}  // namespace doorkit::detail
