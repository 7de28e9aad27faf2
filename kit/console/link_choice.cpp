// The choice of the caller's link: the sysop's DOORKIT_LINK, or the door's
// own call, put in place of standard I/O; a socket that DOOR32.SYS names,
// taken when the session is opened. A choice that cannot work ends the door
// at once with its reason on standard error (status 1): a door never waits
// for a caller who is not there.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "doorkit/console.h"
#include "doorkit/text.h"

#include "console/state.h"
#include "platform/escaped.h"
#include "console/hangup.h"
#include "links/links.h"
#include "links/in_use.h"
#include "platform/in_use.h"
#include "platform/wake.h"
#include "platform/ending.h"

namespace doorkit::detail {

namespace {

// How long connect:HOST:PORT waits for the board to answer.
constexpr int connectTimeoutMs = 5000;

LinkChoice& choice() { return console.link; }

[[noreturn]] void Fail(const char* reason, const char* detail = nullptr) {
  // The choice as the sysop or the door gave it, escaped: a line end or a
  // sequence in it must not reach the board's log as one.
  char shown[4 * sizeof choice().chosen];
  Escaped(choice().chosen, shown, sizeof shown);
  char message[sizeof shown + 512];
  snprintf(message, sizeof message, "doorkit: the caller's link (%s%s): %s%s%s\n",
           choice().sysopChose ? "DOORKIT_LINK=" : "", shown, reason, detail != nullptr ? ": " : "",
           detail != nullptr ? detail : "");
  ssize_t ignored = write(2, message, strlen(message));
  (void)ignored;
  // A socket door's standard error reaches nobody: the sysop's log has it
  // too, where there is one (the line without "doorkit: " and its end).
  if (console.toSysopLog != nullptr) console.toSysopLog(std::string_view(message + 9, strlen(message) - 10));
  EndProcess(1, "a caller's link that cannot work");
}

// A descriptor number: digits only, within an int.
bool Descriptor(std::string_view text, int& fd) {
  if (text.empty() || text.size() > 9) return false;
  fd = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    fd = fd * 10 + (c - '0');
  }
  return true;
}

int CheckedSocket(int fd) {
  struct stat status;
  char number[16];
  snprintf(number, sizeof number, "%d", fd);
  if (fstat(fd, &status) != 0) Fail("no such descriptor", number);
  if (!S_ISSOCK(status.st_mode)) Fail("not a socket: descriptor", number);
  return fd;
}

void Put(const LinkPlatform& link, bool started) {
  if (started) Link().restore();
  UseLinkPlatform(link);
  if (started) {
    Link().startUp();
    FollowScreenSize();
  }
}

// `inherited`: the board's socket, not a connection of the door's own.
void PutSocket(int fd, bool telnet, bool started, bool inherited) {
  const LinkPlatform& socket = SocketLink(fd, inherited);
  Put(telnet ? TelnetLink(socket, inherited) : socket, started);
}

// Waits for a connection begun without blocking.
int Connected(int fd) {
  pollfd writable{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&writable, 1, connectTimeoutMs);
    // A hang-up while the board is being called ends the door there.
    SafePoint();
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int ConnectTo(const sockaddr* address, socklen_t length, int family) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -errno;
  fd = AboveStandard(fd);
  int error = connect(fd, address, length) == 0 ? 0 : errno;
  if (error == EINPROGRESS) error = Connected(fd);
  if (error != 0) {
    close(fd);
    return -error;
  }
  // The link's own waits do the waiting from now on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int ConnectTcp(std::string_view where) {
  const std::size_t colon = where.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == where.size() || where.size() >= 256)
    Fail("not HOST:PORT");
  char host[256], port[256];
  std::string_view name = Prefix(where, colon);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = Slice(name, 1, name.size() - 2);
  std::memcpy(host, name.data(), name.size());
  host[name.size()] = '\0';
  const std::string_view service = Slice(where, colon + 1, where.size());
  std::memcpy(port, service.data(), service.size());
  port[service.size()] = '\0';
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int failed = getaddrinfo(host, port, &hints, &found);
  SafePoint();
  if (failed != 0) Fail("no such host or port", gai_strerror(failed));
  int fd = -ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) fd = ConnectTo(a->ai_addr, a->ai_addrlen, a->ai_family);
  freeaddrinfo(found);
  if (fd < 0) Fail("cannot connect", strerror(-fd));
  return fd;
}

int ConnectUnix(std::string_view path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string_view::npos)
    Fail("not a Unix socket path");
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, AF_UNIX);
  if (fd < 0) Fail("cannot connect", strerror(-fd));
  return fd;
}

// Puts the choice in place; false where it is no link's name. `started`:
// the link in place has been started and is given back first.
bool Choose(std::string_view link, bool started) {
  if (link.size() >= sizeof choice().chosen) return false;
  if (!link.empty()) std::memcpy(choice().chosen, link.data(), link.size());
  choice().chosen[link.size()] = '\0';
  int fd = -1;
  if (link == "stdio") {
    if (&Link() != &SystemLink()) Put(SystemLink(), started);
  } else if (link == "stdio-telnet") {
    Put(TelnetLink(SystemLink()), started);
  } else if (link == "socket" || link == "telnet") {
    choice().waitingForSocket = true;
    choice().waitingTelnet = link == "telnet";
  } else if (link.starts_with("socket:") && Descriptor(Slice(link, 7, link.size()), fd)) {
    PutSocket(CheckedSocket(fd), false, started, true);
  } else if (link.starts_with("telnet:") && Descriptor(Slice(link, 7, link.size()), fd)) {
    PutSocket(CheckedSocket(fd), true, started, true);
  } else if (link.starts_with("connect:")) {
    PutSocket(ConnectTcp(Slice(link, 8, link.size())), false, started, false);
  } else if (link.starts_with("unix:")) {
    PutSocket(ConnectUnix(Slice(link, 5, link.size())), false, started, false);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ChooseLinkAtStartUp() {
  const char* value = std::getenv("DOORKIT_LINK");
  if (value == nullptr) return;
  choice().sysopChose = true;
  if (!Choose(value, false)) {
    snprintf(choice().chosen, sizeof choice().chosen, "%.200s", value);
    Fail("not a link: stdio, stdio-telnet, socket[:N], telnet[:N], connect:HOST:PORT or unix:PATH");
  }
}

void LinkFromStatedSocket(int fd) {
  if (choice().waitingForSocket) {
    choice().waitingForSocket = false;
    PutSocket(CheckedSocket(fd), choice().waitingTelnet, true, true);
    return;
  }
  if (choice().sysopChose || std::strcmp(choice().chosen, "stdio") != 0) return;
  std::snprintf(choice().chosen, sizeof choice().chosen, "telnet:%d", fd);
  PutSocket(CheckedSocket(fd), true, true, true);
}

namespace {

bool IsSocket(int fd) {
  struct stat status;
  return fd >= 0 && fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Standard output cannot be the caller: no terminal and no socket (the
// board's log file, /dev/null, a pipe to nobody's screen).
bool StandardOutputIsNotTheCaller() { return !isatty(1) && !IsSocket(1); }

}  // namespace

void LinkFromDropFile(bool door32, int commType, int handle) {
  if (!choice().waitingForSocket) {
    // DOOR32.SYS names the caller's socket, and standard I/O cannot be the
    // caller: the socket is (Magicka's doors without standard I/O).
    if (door32 && commType == 2 && !choice().sysopChose && std::strcmp(choice().chosen, "stdio") == 0 &&
        &Link() == &SystemLink() && IsSocket(handle) && StandardOutputIsNotTheCaller()) {
      std::snprintf(choice().chosen, sizeof choice().chosen, "telnet:%d", handle);
      PutSocket(handle, true, true, true);
    }
    return;
  }
  choice().waitingForSocket = false;
  if (!door32) Fail("no socket named: give its descriptor (socket:N), or a DOOR32.SYS that names it on line 2");
  PutSocket(CheckedSocket(handle), choice().waitingTelnet, true, true);
}

}  // namespace doorkit::detail

namespace doorkit {

bool ConsoleChooseLink(std::string_view link) {
  if (detail::console.link.sysopChose) return true;  // the sysop's word stands
  return detail::Choose(link, true);
}

}  // namespace doorkit
