// The socket link: the caller on a socket the board passed down or the door
// connected, plain bytes both ways.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/descriptor_io.h"
#include "links/links.h"
#include "links/state.h"
#include "platform/wake.h"

namespace doorkit::detail {

namespace {

// The peer has closed the connection: the caller is gone, as with a
// hang-up, and the door ends the same way (once).
void PeerGone() {
  if (!hangUpPending) raise(SIGHUP);
}

void StartUp() { PrepareProcess(); }

// How long the door's end waits for the caller's side to close.
constexpr std::int64_t lingerNs = 100'000'000;

// At the door's end: the output is finished (FIN, after every byte), and
// what the caller still sends is read and dropped until their side closes
// (or a short while has passed). A socket closed with unread input resets
// the connection, and the caller's side may then drop the door's last
// bytes before showing them. Safe in a signal handler.
void Linger() {
  if (links.lingered || links.socketFd < 0) return;
  links.lingered = 1;
  shutdown(links.socketFd, SHUT_WR);
  const std::int64_t deadline = SystemMonotonicNs() + lingerNs;
  char sink[512];
  for (;;) {
    const std::int64_t left = deadline - SystemMonotonicNs();
    if (left <= 0) return;
    const timespec timeout = ToTimespec(left);
    pollfd readable{links.socketFd, POLLIN, 0};
    if (ppoll(&readable, 1, &timeout, nullptr) <= 0) return;
    if (read(links.socketFd, sink, sizeof sink) <= 0) return;
  }
}

void Write(const char* bytes, std::size_t count) {
  if (!WriteLink(links.socketFd, bytes, count)) PeerGone();
}

long Read(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  const long n = ReadLink(links.socketFd, buffer, capacity, timeoutNs);
  if (n < 0) PeerGone();
  return n;
}

// A socket tells no window size (a telnet link over it may).
bool NoSize(int&, int&) { return false; }

constinit const LinkPlatform socketLink = {
    .startUp = StartUp,
    .restore = Linger,
    .writeOutput = Write,
    .readInput = Read,
    .screenSize = NoSize,
    .noteHangUp = WakeForHangUp,
};

}  // namespace

const LinkPlatform& SocketLink(int fd) {
  links.socketFd = fd;
  return socketLink;
}

}  // namespace doorkit::detail
