// The end of the process at one of the kit's endings: the door's
// EndSession, the inactivity and time limits, a hang-up, the end of the
// caller's input, a run-time error, a link that cannot work. Not installed.
#pragma once

namespace doorkit::detail {

// Notes why the session ends, for the end of the process that follows
// (the first note stands until the process ends).
void NoteEnding(const char* why);

// Ends the process with `status`: exit(), or the handler a test has put in
// place, which does not return either. `why` names the ending where no
// note was made before.
[[noreturn]] void EndProcess(int status, const char* why);

// What ends the process instead of exit(): the test double's, so that an
// ending reached inside a test fails that test and the rest run. Null:
// exit().
using ProcessEndHandler = void (*)(int status, const char* why);
void SetProcessEndHandler(ProcessEndHandler handler);
// Forgets the note (a fresh start of the kit, in a test).
void ForgetEnding();

}  // namespace doorkit::detail
