// A link that speaks telnet over another: what the caller's client sends
// goes through the telnet filter, what the door sends is escaped.
#include <sys/socket.h>

#include <cstring>

#include "links/links.h"
#include "links/state.h"
#include "platform/in_use.h"
#include "links/telnet.h"

namespace doorkit::detail {

namespace {

LinkPlatform& inner = links.telnetInner;
TelnetFilter& filter = links.telnet;

void Answer(const TelnetFilter::Answers& answers) {
  if (answers.length > 0) inner.writeOutput(reinterpret_cast<const char*>(answers.bytes), answers.length);
}

void StartUp() {
  inner.startUp();
  TelnetFilter::Answers opening;
  filter.Open(opening);
  Answer(opening);
}

// At the door's end, on the board's own socket, the connection is the
// board's again: the options the door turned on go back off (the client's
// answers are the board's to read), then the link below ends as it does.
// Once. Safe in a signal handler. (Over standard I/O the board's pump
// carries the answers into a terminal after the door: they stay unsent.)
//
// The client's answers to the door's requests may still wait unread in the
// socket (a door that ends before its first key wait): they are looked at
// where they lie, never taken, so that the board reads every byte the
// caller sent after the door's last read.
void Restore() {
  if (links.telnetOnBoardsSocket && !links.telnetClosed) {
    links.telnetClosed = 1;
    TelnetFilter told = filter;
    unsigned char waiting[sizeof TelnetFilter::Answers::bytes];
    const ssize_t n = recv(links.socketFd, waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      TelnetFilter::Answers ignored;
      told.Take(waiting, static_cast<std::size_t>(n), waiting, ignored);
    }
    TelnetFilter::Answers closing;
    told.Close(closing);
    Answer(closing);
  }
  inner.restore();
}

// Where some byte needs escaping (0xFF; a CR, until the client takes
// binary), on the stack, block by block: the signal handler's last words
// may come in the middle of another write. Text art seldom holds 0xFF, and
// UTF-8 never: most writes go on as they are.
bool NeedsEscaping(const char* bytes, std::size_t count) {
  if (std::memchr(bytes, '\xFF', count) != nullptr) return true;
  return !filter.SendsBinary() && std::memchr(bytes, '\r', count) != nullptr;
}

void Write(const char* bytes, std::size_t count) {
  if (!NeedsEscaping(bytes, count)) {
    inner.writeOutput(bytes, count);
    return;
  }
  constexpr std::size_t block = 2048;
  char escaped[2 * block];
  while (count > 0) {
    const std::size_t n = count < block ? count : block;
    inner.writeOutput(escaped, TelnetEscape(filter, bytes, n, escaped));
    bytes += n;
    count -= n;
  }
}

long Read(char* buffer, std::size_t capacity, std::int64_t timeoutNs) {
  const std::int64_t deadline = timeoutNs < 0 ? -1 : Clock().monotonicNs() + timeoutNs;
  if (capacity > sizeof TelnetFilter::Answers::bytes) capacity = sizeof TelnetFilter::Answers::bytes;
  for (;;) {
    const long n = inner.readInput(buffer, capacity, timeoutNs);
    if (n <= 0) return n;
    TelnetFilter::Answers answers;
    const std::size_t kept = filter.Take(reinterpret_cast<unsigned char*>(buffer), static_cast<std::size_t>(n),
                                         reinterpret_cast<unsigned char*>(buffer), answers);
    Answer(answers);
    if (kept > 0) return static_cast<long>(kept);
    // Only telnet commands came: the wait goes on for what is left of it.
    if (deadline >= 0) {
      timeoutNs = deadline - Clock().monotonicNs();
      if (timeoutNs <= 0) return 0;
    }
  }
}

bool Size(int& columns, int& rows) {
  if (!filter.SizeKnown()) return inner.screenSize(columns, rows);
  columns = filter.Columns();
  rows = filter.Rows();
  return true;
}

void NoteHangUp() { inner.noteHangUp(); }

constinit const LinkPlatform telnetLink = {
    .startUp = StartUp,
    .restore = Restore,
    .writeOutput = Write,
    .readInput = Read,
    .screenSize = Size,
    .noteHangUp = NoteHangUp,
};

}  // namespace

const LinkPlatform& TelnetLink(const LinkPlatform& over, bool boardsSocket) {
  inner = over;
  links.telnetOnBoardsSocket = boardsSocket;
  return telnetLink;
}

}  // namespace doorkit::detail
