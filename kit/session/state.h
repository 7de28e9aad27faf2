// The session layer's state as one record: the sysop's log, the door's data
// directory and its changes under way, what a BBSDEV.DRP stated. (The
// session record itself, Session, and the session clock's two minutes are
// the door's to read, in session.h.) Not installed.
#pragma once


namespace doorkit::detail {

// The data changes under way in this process (datafile.cpp).
struct ChangesUnderWay;

struct SessionState {
  // ---- The log (log.cpp) ----
  // The file chosen: the sysop's, or the door's (empty: standard error).
  bool logChosen = false;
  bool sysopChoseLog = false;
  char logPath[1024] = {};
  // Its handle once opened; standard error where it could not be.
  int logHandle = -1;

  // ---- Where data lives (datafile.cpp): the door's choice ----
  char dataDirectory[4096] = {};
  // The changes under way, innermost last; made at the first change, with
  // the way to free it (so that a door without data files links none of
  // their code).
  ChangesUnderWay* changes = nullptr;
  void (*forgetChanges)(ChangesUnderWay*) = nullptr;

  // ---- What the last BBSDEV.DRP read stated, to act on (bbsdev.cpp) ----
  struct BbsDevStated {
    int height = 0;
    int ctermMajor = 0, ctermMinor = 0;
  } bbsDev;
};

extern SessionState sessionState;

// The record as a fresh process has it, the log's file closed.
void SessionStateReset();

}  // namespace doorkit::detail
