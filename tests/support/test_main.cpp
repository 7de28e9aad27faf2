// The kit starts by itself in every test program, on whatever terminal the
// tests run from. Tests drive it on the fake platform instead, so the real
// terminal is given back first.
#include <gtest/gtest.h>

#include <doorkit/console.h>
#include "console/internal.h"

using namespace doorkit;
using namespace doorkit::detail;

int main(int argc, char** argv) {
  ConsoleShutdown();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  ConsoleUsePlatform(ConsoleSystemPlatform());
  return result;
}
