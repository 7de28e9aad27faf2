// The platform tables in use, and putting others in their place.
#include "doorkit/platform.h"

#include "platform/in_use.h"

namespace doorkit {

namespace detail {

constinit const LinkPlatform* currentLink = &systemLink;
constinit const ClockPlatform* currentClock = &systemClock;
constinit const FilePlatform* currentFiles = &systemFiles;

}  // namespace detail

namespace {

// Copies of the tables put in, so that the caller's may go.
constinit LinkPlatform replacementLink{};
constinit ClockPlatform replacementClock{};
constinit FilePlatform replacementFiles{};

}  // namespace

const LinkPlatform& SystemLink() { return detail::systemLink; }
const ClockPlatform& SystemClock() { return detail::systemClock; }
const FilePlatform& SystemFiles() { return detail::systemFiles; }

void UseLinkPlatform(const LinkPlatform& link) {
  replacementLink = link;
  detail::currentLink = &replacementLink;
}

void UseClockPlatform(const ClockPlatform& clock) {
  replacementClock = clock;
  detail::currentClock = &replacementClock;
}

void UseFilePlatform(const FilePlatform& files) {
  replacementFiles = files;
  // A table from before the entries below were asked for gets the
  // system's for them.
  FilePlatform& table = replacementFiles;
  const FilePlatform& system = detail::systemFiles;
  const auto fill = [&table, &system](auto entry) {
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
  detail::currentFiles = &replacementFiles;
}

}  // namespace doorkit
