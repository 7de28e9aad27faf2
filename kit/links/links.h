// The system's links besides standard I/O, and the choice among them.
// Not installed.
//
//   stdio             the caller on standard input and output (stdio_link.cpp)
//   stdio-telnet      the same, speaking telnet (a board that copies the
//                     caller's telnet bytes raw, WWIV's binary STDIO)
//   socket[:N]        an inherited socket, plain bytes (the board speaks
//                     telnet to the caller, or strips it)
//   telnet[:N]        an inherited socket, speaking telnet (the caller's
//                     own connection)
//   connect:HOST:PORT a TCP connection the door makes to the board
//   unix:PATH         the same on a Unix socket
//
// Without N the socket is the one DOOR32.SYS names on line 2, taken when
// the session is opened.
#pragma once

#include <string_view>

#include "doorkit/platform.h"

namespace doorkit::detail {

// The socket link on descriptor `fd`: plain bytes. The peer closing the
// connection (an end of input, a write it refuses) is a hang-up.
// `inherited`: the board's own socket, which it goes on using after the
// door: at the door's end what the door wrote is let out (for a short
// while at most), and nothing more is done with it (no shutdown, no read).
// The door's own connection is lingered on instead (shut for writing, the
// caller's last bytes read until their side closes).
const LinkPlatform& SocketLink(int fd, bool inherited);

// `inner`, speaking telnet to the caller: the commands taken out of the
// input and answered, 0xFF doubled in the output, the window size from the
// client's NAWS. `inner` is copied. `boardsSocket`: `inner` is the board's
// own socket, on which the options the door turned on are turned off again
// at its end.
const LinkPlatform& TelnetLink(const LinkPlatform& inner, bool boardsSocket = false);

// At start-up: the sysop's DOORKIT_LINK, where it is set, put in place.
void ChooseLinkAtStartUp();

// When the session is opened from a DOOR32.SYS (`door32`) with line 1's
// comm type and line 2's descriptor `handle`: a socket link that waits for
// its descriptor takes it; where none was chosen (no DOORKIT_LINK, no door's
// choice), a socket of comm type 2 is the caller's, speaking telnet, when
// standard output is neither a terminal nor a socket (the board's log, or
// /dev/null: the caller cannot be there). Ends the door with its reason
// when a chosen socket cannot work.
void LinkFromDropFile(bool door32, int commType, int handle);

// When the session is opened from a drop file that states the caller is on
// the inherited socket `fd` (BBSDEV.DRP): the caller's own connection, on
// which the kit speaks telnet, unless the sysop's DOORKIT_LINK (or the
// door's choice of a link other than standard I/O) stands. A socket link that waits
// for its descriptor takes this one, as it asked. Ends the door with its
// reason when it cannot.
void LinkFromStatedSocket(int fd);

}  // namespace doorkit::detail
