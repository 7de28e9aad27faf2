// A note of up to four lines, written with the message editor and kept as
// a data file for every node.
#include <string>

#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  ClearScreen();
  PipeWriteLn("|11Leave a note for the sysop: |07Ctrl-Z keeps it, Escape throws it away.");
  EditorOptions editor;
  editor.x = 3;
  editor.y = 3;
  editor.width = 50;
  editor.height = 4;
  editor.attr = 0x1F;
  const EditorResult note = EditMessage(editor);
  if (note.ending == Ending::accepted && !note.value.empty()) {
    const DataFileResult kept = ChangeDataFile("notes.txt", [&](std::string& notes) {
      notes += std::string(Session.aliasName) + ":\n" + note.value;
      return true;
    });
    if (!kept) DoorLog("the note: " + kept.reason);
    PipeWriteLn(kept ? "|07The note is kept." : "|12The note could not be kept.");
  } else {
    PipeWriteLn("|07No note, then.");
  }
  CloseSession();
  return 0;
}
