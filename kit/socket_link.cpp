// The socket link: the caller on a socket the board passed down or the door
// connected, plain bytes both ways.
#include <signal.h>

#include "descriptor_io.h"
#include "links.h"
#include "system_wake.h"

namespace doorkit::detail {

namespace {

int socketFd = -1;

// The peer has closed the connection: the caller is gone, as with a
// hang-up, and the door ends the same way (once).
void PeerGone() {
  if (!hangUpPending) raise(SIGHUP);
}

void StartUp() { PrepareProcess(); }

void Nothing() {}

void Write(const char* bytes, std::size_t count) {
  if (!WriteLink(socketFd, bytes, count)) PeerGone();
}

long Read(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  const long n = ReadLink(socketFd, buffer, capacity, timeoutNs);
  if (n < 0) PeerGone();
  return n;
}

// A socket tells no window size (a telnet link over it may).
bool NoSize(int&, int&) { return false; }

constinit const LinkPlatform socketLink = {
    .startUp = StartUp,
    .restore = Nothing,
    .writeOutput = Write,
    .readInput = Read,
    .screenSize = NoSize,
    .noteHangUp = WakeForHangUp,
};

}  // namespace

const LinkPlatform& SocketLink(int fd) {
  socketFd = fd;
  return socketLink;
}

}  // namespace doorkit::detail
