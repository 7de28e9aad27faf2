// The room's state as one record. Not installed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "doorkit/room.h"

namespace doorkit::detail {

struct RoomState {
  bool joined = false;
  std::string dir;
  std::int32_t node = 0;
  std::string nodePath, linePath;
  // The files table's handles: the node's file (locked while the process
  // lives), the FIFO's ends (ours to read, and one kept open so that it
  // never reads as ended).
  int nodeHandle = -1;
  int readHandle = -1, keepHandle = -1;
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

// The room left, and its handler gone (the test double's reset calls it,
// so that a door without a room does not link it).
void RoomReset();

}  // namespace doorkit::detail
