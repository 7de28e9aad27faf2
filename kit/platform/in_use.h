// The clock and files tables in use: the system's, or those a test put in.
// Not installed. (The link's is the links layer's: links/in_use.h.)
#pragma once

#include "doorkit/platform.h"
#include "platform/state.h"

namespace doorkit::detail {

inline const ClockPlatform& Clock() { return *platform.tables.clock; }
inline const FilePlatform& Files() { return *platform.tables.files; }

}  // namespace doorkit::detail
