// A question with five seconds to answer: a key wait with a deadline. The
// caller's key, or the time's end, whichever comes first.
#include <doorkit/doorkit.h>

using namespace doorkit;

int main(int argc, char** argv) {
  if (argc != 2 || OpenSession(argv[1]) != dropFileOpened) return 1;
  PipeWriteLn("|15Quick: which is bigger, (A) a troll or (B) a gnome?");
  PipeWrite("|07Five seconds: ");
  const KeyResult answer = WaitKey({.withinMs = 5000});
  if (answer.ending == Ending::timedOut)
    PipeWriteLn("|CR|12Too slow: the troll was bigger.");
  else if (UpperChar(answer.key.Byte()) == 'A')
    PipeWriteLn("|CR|10Right: the troll.");
  else
    PipeWriteLn("|CR|12Wrong: the troll was bigger.");
  CloseSession();
  return 0;
}
