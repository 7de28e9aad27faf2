// The session layer's files: the record, and its reset.
#include "session/state.h"

#include "doorkit/session.h"

#include "platform/in_use.h"
#include "session/internal.h"

namespace doorkit::detail {

constinit SessionState sessionState;

// Here, beside the files' reset, so that a door that opens no data file
// or log links none of it (a door of the C library alone).
void SessionReset() {
  Session = DoorSession{};
  sessionStartMinute = 0;
  sessionEndMinute = 0;
  SessionStateReset();
}

void SessionStateReset() {
  if (sessionState.logHandle >= 0 && sessionState.logHandle != 2) Files().closeFile(sessionState.logHandle);
  if (sessionState.changes != nullptr && sessionState.forgetChanges != nullptr) sessionState.forgetChanges(sessionState.changes);
  sessionState = SessionState{};
}

}  // namespace doorkit::detail
