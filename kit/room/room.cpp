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
// most a few hundred bytes, which a FIFO takes whole or not at all. Every
// file, folder and FIFO goes through the files table.
#include "doorkit/room.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doorkit/console.h"
#include "doorkit/datafile.h"
#include "doorkit/session.h"

#include "console/internal.h"
#include "io/input_internal.h"
#include "platform/folder_names.h"
#include "platform/held_lock.h"
#include "platform/in_use.h"
#include "platform/control_byte.h"
#include "room/state.h"

namespace doorkit {

namespace detail {

RoomState room;

}  // namespace detail

namespace {

using detail::Files;
using detail::RoomState;

constexpr std::size_t recordSize = 512;
constexpr std::size_t longestDoing = 60;
// Lines read from the FIFO and not yet handed over; the FIFO holds the rest.
constexpr std::size_t queueBound = 64;

RoomState& TheRoom() { return detail::room; }

// A failure of the files table (`negated`: its negated error number).
RoomResult Failed(const std::string& what, int negated) {
  const int error = negated < 0 ? -negated : EIO;
  return {error, what + ": " + std::strerror(error)};
}

void Close(int& handle) {
  if (handle >= 0) Files().closeFile(handle);
  handle = -1;
}

// A caller text in the node's file: one line, control bytes as '?'.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (detail::ControlByte(c)) c = '?';
  return line;
}

std::string Record(const RoomState& room) {
  std::string record = "doorkit room 1\nnode " + std::to_string(room.node) + "\nsince " +
                       std::to_string(room.since) + "\nline " +
                       room.linePath.substr(room.linePath.rfind('/') + 1) + "\nalias " + OneLine(room.alias) +
                       "\ndoing " + OneLine(room.doing) + "\nend\n";
  record.resize(recordSize, '\n');
  return record;
}

struct NodeRecord {
  RoomMember member;
  std::string line;  // the FIFO's name
};

// A node's record, as its file holds it; false where it is no whole one.
bool ParseRecord(std::string_view record, NodeRecord& read) {
  if (!record.starts_with("doorkit room 1\n") || record.find("\nend\n") == std::string_view::npos) return false;
  const auto field = [&](std::string_view name) -> std::string_view {
    std::string key(1, '\n');
    key += name;
    key += ' ';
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

bool ReadRecord(int handle, NodeRecord& read) {
  char bytes[recordSize];
  for (int attempt = 0; attempt < 3; ++attempt) {
    const long n = Files().readFileAt(handle, bytes, sizeof bytes, 0);
    if (n > 0 && ParseRecord(std::string_view(bytes, static_cast<std::size_t>(n)), read)) return true;
  }
  return false;
}

// Holds the room's own lock while it lives.
struct RoomLock : detail::HeldLock {
  explicit RoomLock(const std::string& dir) : HeldLock(dir + "/room.lock") {}
};

bool SameFile(const FileInfo& a, const FileInfo& b) { return a.device == b.device && a.inode == b.inode; }

// Whether the node file at `path` belongs to a living process: its lock is
// held. Where it is not, and `clear` is set, the dead node's files go.
bool Alive(const std::string& dir, const std::string& path, NodeRecord* read, bool clear) {
  int handle = Files().openInPlace(path, 0, 0);
  if (handle < 0) return false;
  if (Files().tryLock(handle, false) != 0) {
    const bool ok = read == nullptr || ReadRecord(handle, *read);
    Close(handle);
    return ok;
  }
  NodeRecord dead;
  const bool known = ReadRecord(handle, dead);
  FileInfo held, now;
  const bool identified = Files().fileInfo(handle, held) == 0;
  Close(handle);
  if (!clear || !identified) return false;
  // Cleared under the room's lock, and only if the file is still the dead
  // one's (a node may have joined again since).
  RoomLock lock(dir);
  if (Files().pathInfo(path, now) == 0 && SameFile(now, held)) {
    int again = Files().openInPlace(path, 0, 0);
    if (again >= 0 && Files().tryLock(again, true) == 0) {
      Files().removeFile(path);
      if (known) Files().removeFile(dir + "/" + dead.line);
    }
    Close(again);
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
void Fill(RoomState& room) {
  char bytes[4096];
  while (room.queue.size() < queueBound) {
    const long n = Files().readFile(room.readHandle, bytes, sizeof bytes);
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
  detail::ConsoleWatchDescriptor(room.queue.size() < queueBound || room.handler ? room.readHandle : -1);
}

// At every pass of a key wait: the lines that came, given to the handler.
void HandLinesToTheDoor() {
  RoomState& room = TheRoom();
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

void Forget(RoomState& room) {
  for (auto& [node, sender] : room.senders) Close(sender.second);
  room.senders.clear();
  Close(room.nodeHandle);
  Close(room.readHandle);
  Close(room.keepHandle);
  room.joined = false;
  room.pending.clear();
  room.queue.clear();
  detail::ConsoleWatchDescriptor(-1);
}

// A join that failed half way: nothing of it stays.
RoomResult Undo(RoomState& room, const std::string& joining, const RoomResult& failed) {
  Files().removeFile(room.linePath);
  Files().removeFile(joining);
  Forget(room);
  return failed;
}

}  // namespace

RoomResult JoinRoom(std::string_view name, std::string_view doing) {
  RoomState& room = TheRoom();
  if (room.joined) LeaveRoom();
  if (name.empty() || name.find('/') != std::string_view::npos || name.starts_with("."))
    return {EINVAL, "the room " + std::string(name) + ": not a name"};
  const std::string data = DataDirectory();
  room.dir = (data.empty() ? std::string() : data + "/") + std::string(name) + ".room";
  if (const int made = Files().makeFolder(room.dir, 0770); made != 0 && made != -EEXIST)
    return Failed("the room " + room.dir, made);
  room.node = Session.node;
  room.alias = Session.aliasName;
  room.doing = Prefix(doing, longestDoing);
  room.since = ConsoleUtcSeconds();
  room.nodePath = NodePath(room.dir, room.node);
  RoomLock lock(room.dir);
  if (!lock.Held()) return Failed("the room " + room.dir, lock.error);
  if (Alive(room.dir, room.nodePath, nullptr, false))
    return {EEXIST, "the room " + room.dir + ": node " + std::to_string(room.node) + " is in it already"};
  // A node of this number that died: its files go first.
  NodeRecord dead;
  if (int old = Files().openInPlace(room.nodePath, 0, 0); old >= 0) {
    if (ReadRecord(old, dead)) Files().removeFile(room.dir + "/" + dead.line);
    Close(old);
  }
  room.linePath = room.dir + "/" + std::to_string(room.node) + "-" + std::to_string(getpid()) + "-" +
                  std::to_string(room.since) + ".line";
  Files().removeFile(room.linePath);
  if (const int made = Files().makeFifo(room.linePath, 0660); made != 0)
    return Failed("the room's line " + room.linePath, made);
  const std::string joining = room.dir + "/." + std::to_string(getpid()) + ".joining";
  room.readHandle = Files().openFifo(room.linePath, false);
  if (room.readHandle < 0) return Undo(room, joining, Failed("the room's line " + room.linePath, room.readHandle));
  room.keepHandle = Files().openFifo(room.linePath, true);
  if (room.keepHandle < 0) return Undo(room, joining, Failed("the room's line " + room.linePath, room.keepHandle));
  room.nodeHandle = Files().openInPlace(
      joining, FilePlatform::openForChange | FilePlatform::openMaking | FilePlatform::openEmptied, 0660);
  if (room.nodeHandle < 0) return Undo(room, joining, Failed("the room " + room.dir, room.nodeHandle));
  if (const int locked = Files().lock(room.nodeHandle, true); locked != 0)
    return Undo(room, joining, Failed("the room " + room.dir, locked));
  const std::string record = Record(room);
  const long written = Files().writeFileAt(room.nodeHandle, record.data(), record.size(), 0);
  if (written != static_cast<long>(record.size()))
    return Undo(room, joining, Failed("the room " + room.dir, written < 0 ? static_cast<int>(written) : -EIO));
  if (const int renamed = Files().renameFile(joining, room.nodePath); renamed != 0)
    return Undo(room, joining, Failed("the room " + room.dir, renamed));
  room.joined = true;
  room.joinedBy = getpid();
  detail::ConsoleWatchDescriptor(room.readHandle);
  detail::SetKeyWaitHook(HandLinesToTheDoor);
  if (!room.leaveAtExit) {
    room.leaveAtExit = true;
    std::atexit(LeaveAtExit);
  }
  return {};
}

void LeaveRoom() {
  RoomState& room = TheRoom();
  if (!room.joined) return;
  if (room.joinedBy == getpid()) {
    RoomLock lock(room.dir);
    Files().removeFile(room.nodePath);
    Files().removeFile(room.linePath);
  }
  Forget(room);
}

bool InRoom() { return TheRoom().joined; }

void SetDoing(std::string_view doing) {
  RoomState& room = TheRoom();
  room.doing = Prefix(doing, longestDoing);
  if (!room.joined) return;
  const std::string record = Record(room);
  Files().writeFileAt(room.nodeHandle, record.data(), record.size(), 0);
}

std::vector<RoomMember> RoomMembers() {
  std::vector<RoomMember> members;
  RoomState& room = TheRoom();
  if (!room.joined) return members;
  std::vector<std::string> names;
  if (detail::FolderNames(room.dir, names) != 0) return members;
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    if (!file.ends_with(".node") || file.starts_with(".")) continue;
    NodeRecord read;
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
Delivery Deliver(RoomState& room, std::int32_t node, const std::string& packed) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto found = room.senders.find(node);
    if (found == room.senders.end() || attempt == 1) {
      if (found != room.senders.end()) {
        Close(found->second.second);
        room.senders.erase(found);
      }
      NodeRecord read;
      int handle = Files().openInPlace(NodePath(room.dir, node), 0, 0);
      if (handle < 0) return Delivery::left;
      const bool known = ReadRecord(handle, read);
      Close(handle);
      if (!known) return Delivery::left;
      const int line = Files().openFifo(room.dir + "/" + read.line, true);
      if (line < 0) return Delivery::left;  // ENXIO: nobody reads it, the node is gone
      found = room.senders.emplace(node, std::make_pair(read.line, line)).first;
    }
    const long n = Files().writeFileAt(found->second.second, packed.data(), packed.size(), -1);
    if (n == static_cast<long>(packed.size())) return Delivery::sent;
    if (n == -EAGAIN) return Delivery::full;
    // EPIPE: the FIFO's reader is gone; the node may have joined again.
  }
  return Delivery::left;
}

}  // namespace

Delivery SendToNode(std::int32_t node, std::string_view line) {
  RoomState& room = TheRoom();
  if (!room.joined) return Delivery::notInRoom;
  return Deliver(room, node, Packed(room.node, room.alias, line, false));
}

Broadcast SendToRoom(std::string_view line) {
  Broadcast told;
  RoomState& room = TheRoom();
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
  RoomState& room = TheRoom();
  room.handler = std::move(handler);
  if (room.joined) detail::ConsoleWatchDescriptor(room.readHandle);
}

bool TakeRoomMessage(RoomMessage& message) {
  RoomState& room = TheRoom();
  if (!room.joined) return false;
  Fill(room);
  if (room.queue.empty()) return false;
  message = room.queue.front();
  room.queue.pop_front();
  Fill(room);
  return true;
}

void detail::RoomReset() {
  RoomState& room = TheRoom();
  LeaveRoom();
  room.handler = nullptr;
}

}  // namespace doorkit
