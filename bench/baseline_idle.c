/* The pauses a door's key wait can make, looped, as baselines for the
   kit's waits:
     (none)      ppoll on standard input for 1 ms, as the default mode's
                 idle step does (it must learn of a key on every pass)
     pollsleep   poll(0) on standard input, then a 1 ms nanosleep: the
                 classic door kit's loop
     nanosleep   a plain 1 ms sleep that looks at no input at all
     second      the limit: blocks until a key comes or the next whole
                 second of the clock (when a time limit can next change),
                 reading the local time at each wake, as a key wait must */
#define _GNU_SOURCE
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  struct timespec pause = {0, 1000000};
  struct pollfd input = {0, POLLIN, 0};
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "nanosleep") == 0)
    for (;;) nanosleep(&pause, 0);
  if (strcmp(mode, "pollsleep") == 0)
    for (;;) {
      poll(&input, 1, 0);
      nanosleep(&pause, 0);
    }
  if (strcmp(mode, "second") == 0)
    for (;;) {
      struct timespec now;
      struct tm local;
      clock_gettime(CLOCK_REALTIME, &now);
      localtime_r(&now.tv_sec, &local);
      struct timespec untilNext = {0, 1000000000L - now.tv_nsec};
      if (ppoll(&input, 1, &untilNext, 0) > 0) {
        char key;
        if (read(0, &key, 1) <= 0) return 0;
      }
    }
  for (;;) ppoll(&input, 1, &pause, 0);
}
