// The platform tables in use: the system's, or those a test put in. Not
// installed.
#pragma once

#include "doorkit/platform.h"

namespace doorkit::detail {

extern const LinkPlatform* currentLink;
extern const ClockPlatform* currentClock;
extern const FilePlatform* currentFiles;

inline const LinkPlatform& Link() { return *currentLink; }
inline const ClockPlatform& Clock() { return *currentClock; }
inline const FilePlatform& Files() { return *currentFiles; }

// The system's own, defined beside their operations (terminal.cpp,
// system_clock.cpp, system_files.cpp).
extern const LinkPlatform systemLink;
extern const ClockPlatform systemClock;
extern const FilePlatform systemFiles;

}  // namespace doorkit::detail
