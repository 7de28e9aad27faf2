/* The pause a door's key wait makes, looped: ppoll on standard input and a
   wake pipe for 1 ms, as the kit's idle step does ("ppoll"), or a plain
   nanosleep of 1 ms ("nanosleep"). */
#define _GNU_SOURCE
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  struct timespec pause = {0, 1000000};
  if (argc > 1 && strcmp(argv[1], "nanosleep") == 0)
    for (;;) nanosleep(&pause, 0);
  int wake[2];
  if (pipe(wake) != 0) return 1;
  struct pollfd fds[2] = {{0, POLLIN, 0}, {wake[0], POLLIN, 0}};
  for (;;) ppoll(fds, 2, &pause, 0);
}
