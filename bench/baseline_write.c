/* Writes a file to standard output one byte per write, as the default
   mode's file display must, or ("block") in writes of 4 KiB, the least a
   program can do. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const int blocks = argc > 2 && strcmp(argv[2], "block") == 0;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0) {
    if (blocks) {
      write(1, block, (size_t)n);
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) write(1, block + i, 1);
  }
  return 0;
}
