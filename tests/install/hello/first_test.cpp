// A door author's first unit test, on doorkit::testing.
#include <gtest/gtest.h>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

using namespace doorkit;

void Greet() { PipeWriteLn("|14Hello, |15" + Session.aliasName); }  // the door's own code

TEST(Door, GreetsTheCallerByName) {
  test::UseFakePlatform();
  Session.aliasName = "jane";
  Session.emulation = 1;
  Greet();
  EXPECT_EQ(test::Fake().Screen().Row(1), "Hello, jane");
  EXPECT_EQ(test::Fake().Screen().CellAttr(1, 1), 14);  // yellow
}

TEST(Door, ACallerWhoTypesNothingIsEndedAfterThreeMinutes) {
  test::ChildResult child = test::RunInChild([] {
    test::UseFakePlatform();
    StartSessionClock(60);
    GetKey();  // no key ever comes
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_NE(child.output.find("Inactivity timeout."), std::string::npos);
}
