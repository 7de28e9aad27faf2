// The game, in a shared object: it reads the session the program opened.
#include <doorkit/doorkit.h>

void Greet() {
  doorkit::PipeWriteLn("|14The game greets |15" + doorkit::Session.aliasName + "|14.");
  doorkit::PipeWrite("|10Press any key.");
  doorkit::GetKey();
}
