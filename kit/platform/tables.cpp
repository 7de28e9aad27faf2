// The platform tables in use, and putting others in their place.
#include "doorkit/platform.h"

#include "platform/in_use.h"
#include "platform/state.h"

namespace doorkit {

namespace detail {

constinit PlatformState platform;

void PlatformReset() {
  platform.wake.hangUpPending = 0;
  // What ends the process stays as it was put in (a test's own).
  platform.ending.noted = nullptr;
  platform.ending.underWay = 0;
  platform.endingOutput = {};
  platform.clock.cachedSecond = -1;
}

}  // namespace detail

using detail::platform;

const ClockPlatform& SystemClock() { return detail::systemClock; }
const FilePlatform& SystemFiles() { return detail::systemFiles; }

void UseClockPlatform(const ClockPlatform& clock) {
  // Copies, so that the caller's may go.
  platform.tables.replacementClock = clock;
  platform.tables.clock = &platform.tables.replacementClock;
}

void UseFilePlatform(const FilePlatform& files) {
  platform.tables.replacementFiles = files;
  // A table from before the entries below were asked for gets the
  // system's for them.
  FilePlatform& table = platform.tables.replacementFiles;
  const FilePlatform& system = detail::systemFiles;
  const auto fill = [&](auto entry) {
    if (table.*entry == nullptr) table.*entry = system.*entry;
  };
  fill(&FilePlatform::makeFolder);
  fill(&FilePlatform::listFolder);
  fill(&FilePlatform::pathInfo);
  fill(&FilePlatform::mayUse);
  fill(&FilePlatform::renameFile);
  fill(&FilePlatform::linkFile);
  fill(&FilePlatform::openInPlace);
  fill(&FilePlatform::writeFileAt);
  fill(&FilePlatform::flushFile);
  fill(&FilePlatform::tryLock);
  fill(&FilePlatform::makeFifo);
  fill(&FilePlatform::openFifo);
  fill(&FilePlatform::setModified);
  platform.tables.files = &platform.tables.replacementFiles;
}

}  // namespace doorkit
