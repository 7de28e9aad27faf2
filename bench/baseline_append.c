/* The log's baseline: LINES lines, each of the length a DoorLog line of the
 * same text has, appended to FILE with one write() each.
 *   baseline_append FILE LINES */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int fd = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return 1;
  long lines = atol(argv[2]);
  char line[128];
  for (long i = 0; i < lines; ++i) {
    int n = snprintf(line, sizeof line, "2026-12-24 21:05:07 node 1 jcaller: the %ld th line of the log\n", i);
    if (write(fd, line, (size_t)n) != n) return 1;
  }
  close(fd);
  return 0;
}
