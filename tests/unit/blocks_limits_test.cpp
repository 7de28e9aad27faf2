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

const Block blocks[] = {
    {"GetKeyWithin", [] {
       // GetKeyWithin comes back after 700 ms without a key, so it is called again until a limit
       // ends the session; the other blocks wait on their own.
       for (;;) GetKeyWithin(700);
     }},
    {"GetKeyTicking", [] { GetKeyTicking(300, [] {}); }},
    {"EditField", [] { EditField({}); }},
    {"LightbarMenu", [] { LightbarMenu(items); }},
    {"HotKeyMenu", [] { HotKeyMenu("menu", "AR"); }},
    {"EditMessage", [] { EditMessage({}); }},
};

TEST(BuildingBlocks, TheLimitsAndAHangUpEndTheSessionInsideEach) {
  struct Ending {
    const char* name;
    std::int16_t minutes;
    double hangUpAt;
    const char* said;
  };
  // Zero minutes leave no time at all, while 60 let inactivity strike first. A negative hangUpAt
  // means the caller stays on the line. The empty text of the hang-up row is found in any output,
  // so that row is judged by how the child exits.
  const Ending endings[] = {
      {"inactivity", 60, -1, "Inactivity timeout."},
      {"time run out", 0, -1, "minutes remaining."},
      {"a hang-up", 60, 2.5, ""},
  };
  for (const Block& block : blocks) {
    for (const Ending& ending : endings) {
      for (std::uint8_t emulation : {0, 1}) {
        // The end of a session ends the process, so each of the 36 combinations runs in a child.
        // Status 3 would mean that the block returned; a session ended by its limit gives 0.
        ChildResult child = RunInChild([&] {
          ScriptedCaller(emulation);
          StartSessionClock(ending.minutes);
          // HotKeyMenu is given the name without an extension, so both files are laid out for
          // either emulation.
          Fake().memoryFiles["menu.ans"] = "the menu\r\n";
          Fake().memoryFiles["menu.asc"] = "the menu\r\n";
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
  // The two UTF-8 bytes C3 A9 become the one byte 0x82; 0x1A then ends the message.
  TypeKeys({"caf\xC3\xA9", "\x1a"});
  const EditorResult note = EditMessage({.x = 1, .y = 1, .width = 10, .lines = 2});
  EXPECT_EQ(note.text, "caf\x82\n");
  EXPECT_EQ(Fake().Screen().Row(1), "caf\x82");

  ScriptedCaller(1);
  ConsoleSetUtf8(true);
  const MenuItem accented[] = {{'\x82', "\x82t\x82"}, {'A', "Autumn"}};  // "été", taken by "é"
  TypeKeys({"\xC3\xA9"});
  // The menu answers with the item's index, not with its key.
  EXPECT_EQ(LightbarMenu(accented, {.x = 1, .y = 1}), 0);
  EXPECT_EQ(Fake().Screen().Row(1), "\x82t\x82");
}

}  // namespace
