// The link table in use: the system's standard I/O, a socket or telnet
// link the console chose, or one a test put in. Not installed.
#pragma once

#include "doorkit/platform.h"
#include "links/state.h"

namespace doorkit::detail {

extern const LinkPlatform systemLink;

inline const LinkPlatform& Link() { return *links.current; }

}  // namespace doorkit::detail
