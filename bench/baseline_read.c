/* Reads keys from standard input until a CR, and throws them away: in
   blocks of 4 KiB (the least a reader can spend on each byte), or ("byte")
   one ppoll and one 1-byte read per key, as a reader that takes one key at
   a time must. Standard input is expected in raw mode. */
#define _GNU_SOURCE
#include <poll.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const int byAByte = argc > 1 && strcmp(argv[1], "byte") == 0;
  char block[4096];
  for (;;) {
    if (byAByte) {
      struct pollfd input = {0, POLLIN, 0};
      struct timespec none = {0, 0};
      ppoll(&input, 1, &none, 0);
    }
    ssize_t n = read(0, block, byAByte ? 1 : sizeof block);
    if (n <= 0 || memchr(block, '\r', (size_t)n) != NULL) return 0;
  }
}
