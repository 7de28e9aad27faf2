// The socket link: the caller on a socket the board passed down or the door
// connected, plain bytes both ways.
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/descriptor_io.h"
#include "links/links.h"
#include "links/state.h"
#include "platform/wake.h"
#include "platform/state.h"

namespace doorkit::detail {

namespace {

// The peer has closed the connection: the caller is gone, as with a
// hang-up, and the door ends the same way (once).
void PeerGone() {
  if (!platform.wake.hangUpPending) raise(SIGHUP);
}

void StartUp() { PrepareProcess(); }

// How long the door's end waits for the caller's side to close.
constexpr std::int64_t lingerNs = 100'000'000;
// How long it waits for the board's socket to send what the door wrote.
constexpr std::int64_t drainNs = 1'000'000'000;

// The board's socket at the door's end: what the door wrote is let out
// (the system's send queue empty, or a second gone), so that the board's
// next bytes follow it and a board that closes the socket at once loses
// none of it. Nothing else: the socket is the board's, which goes on
// writing and reading it. Safe in a signal handler.
void Drain() {
  if (links.lingered || links.socketFd < 0) return;
  links.lingered = 1;
  // The caller is gone (a hang-up, the peer closed): nobody to send to.
  if (platform.wake.hangUpPending) return;
  const std::int64_t deadline = SystemMonotonicNs() + drainNs;
  for (;;) {
    int queued = 0;
    if (ioctl(links.socketFd, SIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (SystemMonotonicNs() >= deadline) return;
    const timespec pause = ToTimespec(2'000'000);
    nanosleep(&pause, nullptr);
  }
}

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

void Restore() {
  if (links.inherited)
    Drain();
  else
    Linger();
}

// A socket tells no window size (a telnet link over it may).
bool NoSize(int&, int&) { return false; }

constinit const LinkPlatform socketLink = {
    .startUp = StartUp,
    .restore = Restore,
    .writeOutput = Write,
    .readInput = Read,
    .screenSize = NoSize,
    .noteHangUp = WakeForHangUp,
};

}  // namespace

const LinkPlatform& SocketLink(int fd, bool inherited) {
  links.socketFd = fd;
  links.inherited = inherited;
  return socketLink;
}

}  // namespace doorkit::detail
