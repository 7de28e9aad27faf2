/* The least a program can do: nothing ("minimal"); nothing until a byte
   arrives on standard input ("minimal wait"), so that its memory can be
   read while it runs; or write one byte and then wait ("minimal byte"),
   the least start-up to a first byte. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char byte;
  if (argc > 1 && strcmp(argv[1], "byte") == 0 && write(1, "x", 1) != 1) return 1;
  if (argc > 1) return (int)read(0, &byte, 1) < 0;
  return 0;
}
