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
  detail::currentFiles = &replacementFiles;
}

}  // namespace doorkit
