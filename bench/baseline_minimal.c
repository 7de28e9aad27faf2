/* The least a program can do: nothing ("minimal"), or nothing until a byte
   arrives on standard input ("minimal wait"), so that its memory can be
   read while it runs. */
#include <unistd.h>

int main(int argc, char** argv) {
  (void)argv;
  char byte;
  if (argc > 1) return (int)read(0, &byte, 1) < 0;
  return 0;
}
