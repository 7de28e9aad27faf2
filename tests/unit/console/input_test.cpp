// The console's input: the caller's link ended ends the session at once,
// after the keys that came before.
#include <gtest/gtest.h>

#include <cstdlib>

#include <doorkit/input.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

TEST(EndOfInput, EndsTheSessionAtOnce) {
  ChildResult child = RunInChild([] {
    UseFakePlatform();
    StartSessionClock(60);
    Fake().Type("a");
    Fake().inputEnds = true;
    if (GetKey() != 'a') std::exit(4);
    GetKey();
    std::exit(3);
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "\r\n");
}

}  // namespace
