// The program: it opens the session, and the game greets the caller.
#include <doorkit/doorkit.h>

void Greet();

int main(int argc, char** argv) {
  if (argc != 2 || doorkit::OpenSession(argv[1]) != doorkit::dropFileOpened) return 1;
  doorkit::ClearScreen();
  Greet();
  doorkit::CloseSession();
  return 0;
}
