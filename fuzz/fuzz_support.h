// What every fuzz target shares: the fake platform in place of the
// terminal, and a check that stops the run with a message.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include <doorkit/console.h>
#include <doorkit/testing.h>

#include "links/stdio_link.h"

#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

// The kit started on the fuzzer's terminal; the fake platform gives it back.
// The kit also claimed the fatal signals to restore the terminal; the
// fuzzer needs them to report crashes and timeouts.
inline int FuzzStart() {
  doorkit::test::UseFakePlatform();
  for (int number : doorkit::detail::TerminalFatalSignals()) ::signal(number, SIG_DFL);
  return 0;
}
