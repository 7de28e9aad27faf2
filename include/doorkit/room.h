// The door's room: the callers in the door on the board's other nodes, and
// lines of text between them, live.
//
// A node joins the room when its session starts (JoinRoom) and is in it
// until the process ends, whatever ends it: the door's own end, a hang-up,
// the time limit, a termination. A node killed outright (SIGKILL) is gone
// from every list at once: the room knows a node by a lock its process
// holds, which the system lets go with the process. Rooms are per door and
// per data directory (datafile.h): the room "tavern" of the tavern's data
// directory is the tavern's alone.
//
// A line to one node or to the whole room is queued for the node that
// gets it (a bounded queue each: the sender is told when it is full, and
// when the node has left) and, while that node waits for a key (GetKey,
// any block, WaitKey), handed to the door's OnRoomMessage handler at once,
// in both modes; a door that takes its messages itself calls
// TakeRoomMessage. Lines keep their order per sender. They live in the
// system only: a board's restart, or the receiver killed, loses what was
// queued. A line is another caller's text: show it with TextWrite or
// AsPipeText (colortext.h), never as pipe codes of the door's own.
#pragma once

#include "language.h"
#include "result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

#pragma GCC visibility push(default)

namespace doorkit {

// errno and the reason of a failure, for the log: "the room
// data/tavern.room: Permission denied" (result.h).
using RoomResult = SystemResult;

// Joins the room `name` as this caller (Session.node, Session.aliasName),
// doing `doing` ("at the menu"). The room lives in the data directory (a
// folder name.room there), made where it is missing. Fails where the node
// is in the room already (another process of the same node) or the room
// cannot be made.
RoomResult JoinRoom(std::string_view name, std::string_view doing = {});
// Leaves it now (the process's end does too).
void LeaveRoom();
bool InRoom();
// What this caller is doing, for the others' lists (at most 60 bytes).
void SetDoing(std::string_view doing);

struct RoomMember {
  std::int32_t node = 0;
  NameText alias;
  Text doing;
  std::int64_t since = 0;  // joined, in seconds since 1970 UTC
};
// Who is in the room now, by node, this caller included; empty when not in
// one.
std::vector<RoomMember> RoomMembers();

// A line to node `node` (at most 255 bytes; a longer one is cut there).
enum class Delivery : std::uint8_t {
  sent,       // queued for the node
  full,       // its queue is full: try again later
  left,       // no such node in the room (it has left, or never came)
  notInRoom,  // this caller has joined no room
};
Delivery SendToNode(std::int32_t node, std::string_view line);
// The line to every other node in the room: how many took it, and how many
// had a full queue.
struct Broadcast {
  int sent = 0;
  int full = 0;
};
Broadcast SendToRoom(std::string_view line);

struct RoomMessage {
  std::int32_t from = 0;  // the sender's node
  NameText alias;         // the sender's alias
  Text line;
  bool toRoom = false;    // sent to the whole room, not to this node alone
};
// Called with each line while the door waits for a key: it may draw (a
// status row) and send; it should not wait long. Empty: the lines wait in
// the queue for TakeRoomMessage.
void OnRoomMessage(std::function<void(const RoomMessage&)> handler);
// The next line queued for this node, without waiting; false when none is.
bool TakeRoomMessage(RoomMessage& message);

}  // namespace doorkit

#pragma GCC visibility pop
