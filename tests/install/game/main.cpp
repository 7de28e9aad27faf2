// The door's program: everything else is in the game's shared library.
#include <session.h>

int main(int argc, char** argv) { return RunGame(argc, argv); }
