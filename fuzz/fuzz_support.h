// What every fuzz target shares: the fake platform in place of the
// terminal, and a check that stops the run with a message.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include <doorkit/console.h>

#include "console_internal.h"
#include <doorkit/testing.h>

#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// The kit started on the fuzzer's terminal; give it back. The kit also
// claimed the fatal signals to restore the terminal; the fuzzer needs them
// to report crashes and timeouts.
inline int FuzzStart() {
  doorkit::detail::ConsoleShutdown();
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV,
                     SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
                     SIGSYS})
    ::signal(number, SIG_DFL);
  doorkit::test::UseFakePlatform();
  return 0;
}
