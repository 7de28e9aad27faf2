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

// Ends the process at once, from a signal handler: _Exit(), no atexit
// handler run (or the test's handler, told so).
[[noreturn]] void EndProcessAtOnce(int status, const char* why);

// The process is on its way out (EndProcess has begun): what runs now are
// the atexit handlers, and whatever was under way when the ending came
// never goes on.
bool ProcessEnding();

// What ends the process instead of exit() and _Exit(): the test double's,
// so that an ending reached inside a test fails that test and the rest
// run. `atOnce`: the ending runs no atexit handler. Null: exit(), _Exit().
using ProcessEndHandler = void (*)(int status, const char* why, bool atOnce);
void SetProcessEndHandler(ProcessEndHandler handler);
// Forgets the note and the ending (a fresh start of the kit, in a test).
void ForgetEnding();

}  // namespace doorkit::detail
