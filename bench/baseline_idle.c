/* The pause a door's key wait makes, looped: ppoll on standard input for
   1 ms, as the kit's idle step does (it must learn of a key on every pass),
   or ("nanosleep") a plain 1 ms sleep that looks at no input at all, for
   comparison. */
#define _GNU_SOURCE
#include <poll.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv) {
  struct timespec pause = {0, 1000000};
  if (argc > 1 && strcmp(argv[1], "nanosleep") == 0)
    for (;;) nanosleep(&pause, 0);
  struct pollfd input = {0, POLLIN, 0};
  for (;;) ppoll(&input, 1, &pause, 0);
}
