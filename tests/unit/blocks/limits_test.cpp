// Every interactive building block under the kit's limits: inactivity,
// the end of the caller's time and a hang-up end the session inside each,
// as they do inside GetKey; and a UTF-8 caller's character is one byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <doorkit/doorkit.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

const MenuItem items[] = {{'A', "Attack"}, {'R', "Run"}};

struct Block {
  const char* name;
  void (*wait)();
};


// Every block, with the door's work between keys where it has it: the
// endings come inside that too.
const Block blocks[] = {
    {"WaitKey with a time", [] {
       for (;;) WaitKey({.withinMs = 700});
     }},
    {"WaitKey with the door's work", [] { WaitKey({.between = [] {}, .betweenEveryMs = 300}); }},
    {"EditField", [] { EditField({.between = [] {}}); }},
    {"LightbarMenu", [] { LightbarMenu(items, {.between = [] {}}); }},
    {"PopUpMenu", [] { PopUpMenu(items, {.title = "Fight", .between = [] {}}); }},
    {"HotKeyMenu", [] { HotKeyMenu({.file = "menu", .endKeys = KeySet::Letters("AR"), .between = [] {}}); }},
    {"DisplayFileUntilKey at its page prompt", [] {
       Session.screenLines = 2;
       DisplayFileUntilKey({.file = "menu", .paging = true, .endKeys = KeySet::Letters("AR")});
     }},
    {"DisplayArtUntilKey at its page prompt", [] {
       Session.screenLines = 2;
       DisplayArtUntilKey({.file = "menu", .paging = true});
     }},
    {"EditMessage", [] { EditMessage({.between = [] {}}); }},
};

TEST(BuildingBlocks, TheLimitsAndAHangUpEndTheSessionInsideEach) {
  struct KitEnding {
    const char* name;
    std::int16_t minutes;
    double hangUpAt;
    const char* said;
  };
  const KitEnding endings[] = {
      {"inactivity", 60, -1, "Inactivity timeout."},
      {"time run out", 0, -1, "minutes remaining."},
      {"a hang-up", 60, 2.5, ""},
  };
  for (const Block& block : blocks) {
    for (const KitEnding& ending : endings) {
      for (std::uint8_t emulation : {0, 1}) {
        ChildResult child = RunInChild([&] {
          ScriptedCaller(emulation);
          StartSessionClock(ending.minutes);
          Fake().memoryFiles["menu.ans"] = "the menu\r\nits second line\r\nand a third\r\n";
          Fake().memoryFiles["menu.asc"] = "the menu\r\nits second line\r\nand a third\r\n";
          if (ending.hangUpAt >= 0) Fake().HangUpAt(ending.hangUpAt);
          block.wait();
          std::exit(3);  // not reached: the session ends inside
        });
        const std::string what = std::string(block.name) + ", " + ending.name + ", emulation " +
                                 std::to_string(emulation);
        EXPECT_TRUE(child.exited) << what;
        EXPECT_EQ(child.status, 0) << what;
        EXPECT_NE(child.output.find(ending.said), std::string::npos) << what;
      }
    }
  }
}

TEST(BuildingBlocks, AUtf8CallersCharacterIsOneByteInTheEditorAndTakesAMenuItem) {
  ScriptedCaller(1);
  ConsoleSetUtf8(true);
  TypeKeys({"caf\xC3\xA9", "\x1a"});
  const EditorResult note = EditMessage({.x = 1, .y = 1, .width = 10, .height = 2});
  EXPECT_EQ(note.value, "caf\x82\n");
  EXPECT_EQ(Fake().Screen().Row(1), "caf\x82");

  ScriptedCaller(1);
  ConsoleSetUtf8(true);
  const MenuItem accented[] = {{'\x82', "\x82t\x82"}, {'A', "Autumn"}};  // "été", taken by "é"
  TypeKeys({"\xC3\xA9"});
  EXPECT_EQ(LightbarMenu(accented, {.x = 1, .y = 1}).value, 0);
  EXPECT_EQ(Fake().Screen().Row(1), "\x82t\x82");
}

}  // namespace
