// The door's room: a folder in the data directory where each node in the
// door has a file of its own, locked while its process lives, and a FIFO
// that the other nodes write its lines to.
//
//   tavern.room/room.lock     taken while a node joins, leaves or clears
//                             one that died
//   tavern.room/3.node        node 3: who and what, under its lock
//   tavern.room/3-1234-1.line node 3's lines (a FIFO), named in its file
//
// A node's file is written whole, in place, under its lock; a node whose
// file can be locked by another has died (the system let its lock go), and
// the next node to list the room clears it away. A line is one write of at
// most a few hundred bytes, which a FIFO takes whole or not at all.
#include "doorkit/room.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "doorkit/console.h"
#include "doorkit/datafile.h"
#include "doorkit/session.h"

#include "blocks/state.h"
#include "console/internal.h"
#include "io/input_internal.h"
#include "platform/held_lock.h"

namespace doorkit {

namespace {

constexpr std::size_t recordSize = 512;
constexpr std::size_t longestDoing = 60;
// Lines read from the FIFO and not yet handed over; the FIFO holds the rest.
constexpr std::size_t queueBound = 64;

struct Room {
  bool joined = false;
  std::string dir;
  std::int32_t node = 0;
  std::string nodePath, linePath;
  int nodeFd = -1;
  int readFd = -1, keepFd = -1;  // the FIFO's ends: ours to read, one kept open
  NameText alias;
  Text doing;
  std::int64_t since = 0;
  std::string pending;  // bytes of a line not read whole yet
  std::deque<RoomMessage> queue;
  std::function<void(const RoomMessage&)> handler;
  // Open write ends of other nodes' FIFOs, by node, with the FIFO's name.
  std::map<std::int32_t, std::pair<std::string, int>> senders;
  bool leaveAtExit = false;
  // The process that joined: a child forked since shares its descriptors
  // (and so its lock) but leaves nothing of the room behind it.
  pid_t joinedBy = 0;
};

Room& TheRoom() {
  static Room room;
  return room;
}

RoomResult Failed(const std::string& what) {
  const int error = errno != 0 ? errno : EIO;
  return {error, what + ": " + std::strerror(error)};
}

// A caller text in the node's file: one line, control bytes as '?'.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return line;
}

std::string Record(const Room& room) {
  std::string record = "doorkit room 1\nnode " + std::to_string(room.node) + "\nsince " +
                       std::to_string(room.since) + "\nline " +
                       room.linePath.substr(room.linePath.rfind('/') + 1) + "\nalias " + OneLine(room.alias) +
                       "\ndoing " + OneLine(room.doing) + "\nend\n";
  record.resize(recordSize, '\n');
  return record;
}

struct Read {
  RoomMember member;
  std::string line;  // the FIFO's name
};

// A node's record, as its file holds it; false where it is no whole one.
bool Parse(std::string_view record, Read& read) {
  if (!record.starts_with("doorkit room 1\n") || record.find("\nend\n") == std::string_view::npos) return false;
  const auto field = [&](std::string_view name) -> std::string_view {
    const std::string key = "\n" + std::string(name) + " ";
    const std::size_t at = record.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    return record.substr(start, record.find('\n', start) - start);
  };
  read.member.node = StrToInt(field("node"));
  read.member.since = std::atoll(std::string(field("since")).c_str());
  read.member.alias = field("alias");
  read.member.doing = field("doing");
  read.line = std::string(field("line"));
  return !read.line.empty() && read.line.find('/') == std::string::npos;
}

bool ReadRecord(int fd, Read& read) {
  char bytes[recordSize];
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t n = pread(fd, bytes, sizeof bytes, 0);
    if (n > 0 && Parse(std::string_view(bytes, static_cast<std::size_t>(n)), read)) return true;
  }
  return false;
}

// Holds the room's own lock while it lives.
struct RoomLock : detail::HeldLock {
  explicit RoomLock(const std::string& dir) : HeldLock(dir + "/room.lock") {}
};

// Whether the node file at `path` belongs to a living process: its lock is
// held. Where it is not, and `clear` is set, the dead node's files go.
bool Alive(const std::string& dir, const std::string& path, Read* read, bool clear) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
    const bool ok = read == nullptr || ReadRecord(fd, *read);
    close(fd);
    return ok;
  }
  Read dead;
  const bool known = ReadRecord(fd, dead);
  struct stat held {}, now {};
  fstat(fd, &held);
  close(fd);
  if (!clear) return false;
  // Cleared under the room's lock, and only if the file is still the dead
  // one's (a node may have joined again since).
  RoomLock lock(dir);
  if (stat(path.c_str(), &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev) {
    const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (again >= 0 && flock(again, LOCK_EX | LOCK_NB) == 0) {
      unlink(path.c_str());
      if (known) unlink((dir + "/" + dead.line).c_str());
    }
    if (again >= 0) close(again);
  }
  return false;
}

std::string NodePath(const std::string& dir, std::int32_t node) { return dir + "/" + std::to_string(node) + ".node"; }

// ---- Lines ----

// A line as the FIFO carries it: its length (2 bytes), the sender's node
// (4), whether it went to the whole room (1), the alias's length (1), the
// alias, the line.
std::string Packed(std::int32_t from, const NameText& alias, std::string_view line, bool toRoom) {
  const Text cut = line;
  std::string payload(4, '\0');
  std::memcpy(payload.data(), &from, 4);
  payload += static_cast<char>(toRoom ? 1 : 0);
  payload += static_cast<char>(alias.size());
  payload.append(alias.View());
  payload.append(cut.View());
  const std::uint16_t length = static_cast<std::uint16_t>(payload.size());
  std::string packed(2, '\0');
  std::memcpy(packed.data(), &length, 2);
  return packed + payload;
}

// Takes what the FIFO holds into the queue, as far as the queue's bound.
void Fill(Room& room) {
  char bytes[4096];
  while (room.queue.size() < queueBound) {
    const ssize_t n = read(room.readFd, bytes, sizeof bytes);
    if (n <= 0) break;
    room.pending.append(bytes, static_cast<std::size_t>(n));
    for (;;) {
      if (room.pending.size() < 2) break;
      std::uint16_t length = 0;
      std::memcpy(&length, room.pending.data(), 2);
      if (room.pending.size() < 2u + length) break;
      const std::string_view payload(room.pending.data() + 2, length);
      if (payload.size() >= 6 && payload.size() >= 6u + static_cast<unsigned char>(payload[5])) {
        RoomMessage message;
        std::memcpy(&message.from, payload.data(), 4);
        message.toRoom = payload[4] != 0;
        const std::size_t aliasLength = static_cast<unsigned char>(payload[5]);
        message.alias = payload.substr(6, aliasLength);
        message.line = payload.substr(6 + aliasLength);
        room.queue.push_back(message);
      }
      room.pending.erase(0, 2u + length);
    }
  }
  // A full queue with nobody taking from it must not wake every wait.
  detail::ConsoleWatchDescriptor(room.queue.size() < queueBound || room.handler ? room.readFd : -1);
}

// At every pass of a key wait: the lines that came, handed over.
void HandOver() {
  Room& room = TheRoom();
  if (!room.joined) return;
  Fill(room);
  if (!room.handler) return;
  while (!room.queue.empty()) {
    const RoomMessage message = room.queue.front();
    room.queue.pop_front();
    room.handler(message);
    if (!room.joined) return;
    if (room.queue.empty()) Fill(room);
  }
}

void LeaveAtExit() { LeaveRoom(); }

void Forget(Room& room) {
  for (auto& [node, sender] : room.senders) close(sender.second);
  room.senders.clear();
  for (int* fd : {&room.nodeFd, &room.readFd, &room.keepFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  room.joined = false;
  room.pending.clear();
  room.queue.clear();
  detail::ConsoleWatchDescriptor(-1);
}

}  // namespace

RoomResult JoinRoom(std::string_view name, std::string_view doing) {
  Room& room = TheRoom();
  if (room.joined) LeaveRoom();
  errno = 0;
  if (name.empty() || name.find('/') != std::string_view::npos || name.starts_with("."))
    return {EINVAL, "the room " + std::string(name) + ": not a name"};
  const std::string data = DataDirectory();
  room.dir = (data.empty() ? std::string() : data + "/") + std::string(name) + ".room";
  if (mkdir(room.dir.c_str(), 0770) != 0 && errno != EEXIST) return Failed("the room " + room.dir);
  room.node = Session.node;
  room.alias = Session.aliasName;
  room.doing = Prefix(doing, longestDoing);
  room.since = ConsoleUtcSeconds();
  room.nodePath = NodePath(room.dir, room.node);
  RoomLock lock(room.dir);
  if (lock.fd < 0) return Failed("the room " + room.dir);
  if (Alive(room.dir, room.nodePath, nullptr, false))
    return {EEXIST, "the room " + room.dir + ": node " + std::to_string(room.node) + " is in it already"};
  // A node of this number that died: its files go first.
  Read dead;
  if (const int old = open(room.nodePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); old >= 0) {
    if (ReadRecord(old, dead)) unlink((room.dir + "/" + dead.line).c_str());
    close(old);
  }
  room.linePath = room.dir + "/" + std::to_string(room.node) + "-" + std::to_string(getpid()) + "-" +
                  std::to_string(room.since) + ".line";
  unlink(room.linePath.c_str());
  if (mkfifo(room.linePath.c_str(), 0660) != 0) return Failed("the room's line " + room.linePath);
  room.readFd = open(room.linePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  room.keepFd = open(room.linePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  const std::string joining = room.dir + "/." + std::to_string(getpid()) + ".joining";
  room.nodeFd = open(joining.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (room.readFd < 0 || room.keepFd < 0 || room.nodeFd < 0 || flock(room.nodeFd, LOCK_EX) != 0) {
    const RoomResult failed = Failed("the room " + room.dir);
    unlink(room.linePath.c_str());
    unlink(joining.c_str());
    Forget(room);
    return failed;
  }
  const std::string record = Record(room);
  if (pwrite(room.nodeFd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()) ||
      rename(joining.c_str(), room.nodePath.c_str()) != 0) {
    const RoomResult failed = Failed("the room " + room.dir);
    unlink(room.linePath.c_str());
    unlink(joining.c_str());
    Forget(room);
    return failed;
  }
  room.joined = true;
  room.joinedBy = getpid();
  detail::ConsoleWatchDescriptor(room.readFd);
  detail::SetKeyWaitHook(HandOver);
  if (!room.leaveAtExit) {
    room.leaveAtExit = true;
    std::atexit(LeaveAtExit);
  }
  return {};
}

void LeaveRoom() {
  Room& room = TheRoom();
  if (!room.joined) return;
  if (room.joinedBy == getpid()) {
    RoomLock lock(room.dir);
    unlink(room.nodePath.c_str());
    unlink(room.linePath.c_str());
  }
  Forget(room);
}

bool InRoom() { return TheRoom().joined; }

void SetDoing(std::string_view doing) {
  Room& room = TheRoom();
  room.doing = Prefix(doing, longestDoing);
  if (!room.joined) return;
  const std::string record = Record(room);
  ssize_t ignored = pwrite(room.nodeFd, record.data(), record.size(), 0);
  (void)ignored;
}

std::vector<RoomMember> RoomMembers() {
  std::vector<RoomMember> members;
  Room& room = TheRoom();
  if (!room.joined) return members;
  DIR* folder = opendir(room.dir.c_str());
  if (folder == nullptr) return members;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view file = entry->d_name;
    if (file.ends_with(".node") && !file.starts_with(".")) names.emplace_back(file);
  }
  closedir(folder);
  for (const std::string& file : names) {
    Read read;
    if (room.joined && room.dir + "/" + file == room.nodePath) {
      members.push_back({room.node, room.alias, room.doing, room.since});
    } else if (Alive(room.dir, room.dir + "/" + file, &read, true)) {
      members.push_back(read.member);
    }
  }
  std::sort(members.begin(), members.end(), [](const RoomMember& a, const RoomMember& b) { return a.node < b.node; });
  return members;
}

namespace {

// One try at a node's FIFO, through the write end kept for it (opened
// afresh where the node joined again since).
Delivery Deliver(Room& room, std::int32_t node, const std::string& packed) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = room.senders.find(node);
    if (found == room.senders.end() || attempt == 1) {
      if (found != room.senders.end()) {
        close(found->second.second);
        room.senders.erase(found);
      }
      Read read;
      const int fd = open(NodePath(room.dir, node).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) return Delivery::left;
      const bool known = ReadRecord(fd, read);
      close(fd);
      if (!known) return Delivery::left;
      const int line = open((room.dir + "/" + read.line).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (line < 0) return Delivery::left;  // ENXIO: nobody reads it, the node is gone
      found = room.senders.emplace(node, std::make_pair(read.line, line)).first;
    }
    const ssize_t n = write(found->second.second, packed.data(), packed.size());
    if (n == static_cast<ssize_t>(packed.size())) return Delivery::sent;
    if (n < 0 && errno == EAGAIN) return Delivery::full;
    // EPIPE: the FIFO's reader is gone; the node may have joined again.
  }
  return Delivery::left;
}

}  // namespace

Delivery SendToNode(std::int32_t node, std::string_view line) {
  Room& room = TheRoom();
  if (!room.joined) return Delivery::notInRoom;
  return Deliver(room, node, Packed(room.node, room.alias, line, false));
}

Broadcast SendToRoom(std::string_view line) {
  Broadcast told;
  Room& room = TheRoom();
  if (!room.joined) return told;
  const std::string packed = Packed(room.node, room.alias, line, true);
  for (const RoomMember& member : RoomMembers()) {
    if (member.node == room.node) continue;
    const Delivery delivery = Deliver(room, member.node, packed);
    if (delivery == Delivery::sent) ++told.sent;
    if (delivery == Delivery::full) ++told.full;
  }
  return told;
}

void OnRoomMessage(std::function<void(const RoomMessage&)> handler) {
  Room& room = TheRoom();
  room.handler = std::move(handler);
  if (room.joined) detail::ConsoleWatchDescriptor(room.readFd);
}

bool TakeRoomMessage(RoomMessage& message) {
  Room& room = TheRoom();
  if (!room.joined) return false;
  Fill(room);
  if (room.queue.empty()) return false;
  message = room.queue.front();
  room.queue.pop_front();
  Fill(room);
  return true;
}

void detail::RoomReset() {
  Room& room = TheRoom();
  LeaveRoom();
  room.handler = nullptr;
}

}  // namespace doorkit
