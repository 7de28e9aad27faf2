// The session layer's files: the record, and its reset.
#include "session/files_state.h"

#include "doorkit/session.h"

#include "platform/in_use.h"
#include "session/internal.h"

namespace doorkit::detail {

constinit DoorFiles doorFiles;

// Here, beside the files' reset, so that a door that opens no data file
// or log links none of it (a door of the C library alone).
void SessionReset() {
  Session = DoorSession{};
  sessionStartMinute = 0;
  sessionEndMinute = 0;
  DoorFilesReset();
}

void DoorFilesReset() {
  if (doorFiles.logHandle >= 0 && doorFiles.logHandle != 2) Files().closeFile(doorFiles.logHandle);
  if (doorFiles.changes != nullptr && doorFiles.forgetChanges != nullptr) doorFiles.forgetChanges(doorFiles.changes);
  doorFiles = DoorFiles{};
}

}  // namespace doorkit::detail
