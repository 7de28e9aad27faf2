/* Writes a file to standard output one byte per write, as the file display
   must. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  char block[4096];
  ssize_t n;
  while ((n = read(fd, block, sizeof block)) > 0)
    for (ssize_t i = 0; i < n; ++i) write(1, block + i, 1);
  return 0;
}
