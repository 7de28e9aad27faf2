// What a call on the machine's files and folders tells the door: the data
// files (DataFileResult), the room (RoomResult) and the league
// (LeagueResult) are one record.
#pragma once

#include "language.h"

#include <string>

#pragma GCC visibility push(default)

namespace doorkit {

struct SystemResult {
  // The system error number (errno) of the failure; 0 on success.
  int error = 0;
  // What failed, for the door's log or the sysop: "writing
  // guestbook.txt.new: No space left on device". Empty on success.
  std::string reason;

  bool ok() const { return error == 0; }
  explicit operator bool() const { return ok(); }
};

}  // namespace doorkit

#pragma GCC visibility pop
