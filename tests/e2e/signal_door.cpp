// A door that records the signals a board ends it with: it shows "ready",
// then appends "HUP" or "TERM" to the file "signals" for each SIGHUP and
// SIGTERM it gets. It ends at the first one, or stays on after SIGHUP
// ("hup"), or after both ("both"), as a door that takes its time does.
//   signal_door none|hup|both
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>

namespace {

int staysAfter = 0;  // signals it stays on after
int received = 0;

void Record(int signal) {
  const char* name = signal == SIGHUP ? "HUP\n" : "TERM\n";
  const int fd = open("signals", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    ssize_t ignored = write(fd, name, std::strlen(name));
    (void)ignored;
    close(fd);
  }
  if (++received > staysAfter) _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 2 ? argv[1] : "none";
  staysAfter = std::strcmp(mode, "hup") == 0 ? 1 : std::strcmp(mode, "both") == 0 ? 2 : 0;
  struct sigaction action {};
  action.sa_handler = Record;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  ssize_t ignored = write(1, "ready\r\n", 7);
  (void)ignored;
  for (;;) pause();
}
