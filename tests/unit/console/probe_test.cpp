// The caller's terminal: what its answers to the probes tell of it, what
// the door and the sysop tell, and answers that come late or in pieces,
// which are never keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/input.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

using Kind = CallerTerminal::Kind;

const std::string ctermAnswer = "\x1b[=67;84;101;114;109;1;332c";

TEST(TerminalProbe, TellsCTermAndItsVersionFromOtherTerminalsAndFromSilence) {
  struct Case {
    const char* name;
    std::string answer;
    CallerTerminal told;
  };
  const Case cases[] = {
      {"CTerm 1.332", ctermAnswer + "\x1b[5;1R", {Kind::cterm, 1, 332}},
      {"CTerm without its version", "\x1b[=67;84;101;114;109c\x1b[5;1R", {Kind::cterm, 0, 0}},
      {"libvterm", "\x1b[?1;2c\x1b[5;1R", {Kind::other, 0, 0}},
      {"xterm's secondary form", "\x1b[>0;276;0c\x1b[5;1R", {Kind::other, 0, 0}},
      {"another terminal of the = form", "\x1b[=1;2c\x1b[5;1R", {Kind::other, 0, 0}},
      {"one that tells only the cursor", "\x1b[5;1R", {Kind::other, 0, 0}},
      {"silent", "", {Kind::unknown, 0, 0}},
  };
  for (const Case& c : cases) {
    FakeWorld& world = UseFakePlatform();
    AnswerProbesWith(c.answer);
    const CallerTerminal told = ConsoleProbeTerminal(300);
    world.onWrite = nullptr;
    EXPECT_EQ(told.kind, c.told.kind) << c.name;
    EXPECT_EQ(told.major, c.told.major) << c.name;
    EXPECT_EQ(told.minor, c.told.minor) << c.name;
    EXPECT_EQ(ConsoleTerminal().kind, c.told.kind) << c.name;
    EXPECT_TRUE(world.output.starts_with("\x1b[c\x1b[6n")) << c.name;
    // An answer ends the wait at once; silence lasts as long as asked.
    EXPECT_EQ(world.monotonicNs, c.answer.empty() ? 300'000'000 : 0) << c.name;
    // CTerm's last-column flag follows at once, to CTerm alone.
    EXPECT_EQ(world.output.ends_with("\x1b[=4h"), c.told.kind == Kind::cterm) << c.name;
    EXPECT_EQ(world.output.find("\x1b[="), c.told.kind == Kind::cterm ? 7 : std::string::npos) << c.name;
  }
}

// The character-set probe asks for the attributes in the same round trip.
TEST(TerminalProbe, TheCharsetProbeTellsTheTerminalToo) {
  FakeWorld& world = UseFakePlatform();
  AnswerProbesWith(ctermAnswer + "\x1b[1;3R");
  EXPECT_EQ(ConsoleProbeCharset(300), ConsoleCharset::cp437);
  world.onWrite = nullptr;
  EXPECT_EQ(ConsoleTerminal().kind, Kind::cterm);
  EXPECT_EQ(world.monotonicNs, 0);
}

// What the door knows stands until a probe's answer tells otherwise; a
// probe that is not answered leaves it.
TEST(TerminalProbe, TheDoorsWordStandsWhereNoAnswerComes) {
  FakeWorld& world = UseFakePlatform();
  ConsoleSetTerminal({Kind::cterm, 1, 320});
  EXPECT_EQ(world.output, "\x1b[=4h");
  world.ClearOutput();
  EXPECT_EQ(ConsoleProbeTerminal(100).minor, 320);
  EXPECT_EQ(ConsoleTerminal().kind, Kind::cterm);
  // Told twice, the flag is sent once.
  ConsoleSetTerminal({Kind::cterm, 1, 332});
  EXPECT_EQ(world.output.find("\x1b[=4h"), std::string::npos);
}

// The answers in every shape they reach the door in, before and after the
// wait ran out: none is a key, and the caller's keys around them are kept.
TEST(TerminalProbe, AnswersAreNeverKeysWhenEverTheyCome) {
  struct Case {
    const char* name;
    std::vector<SentAfterProbe> sent;
    Kind told;
    std::vector<int> keys;  // what the door reads after the probe
  };
  const Case cases[] = {
      {"both in pieces", {{0, ctermAnswer.substr(0, 9)}, {0.001, ctermAnswer.substr(9) + "\x1b[5"}, {0.002, ";1R"}},
       Kind::cterm, {'z'}},
      {"keys around the answers", {{0, "a" + ctermAnswer + "b\x1b[5;1Rc"}}, Kind::cterm, {'a', 'b', 'c', 'z'}},
      {"a lone ESC before them", {{0, "\x1b" + ctermAnswer + "\x1b[5;1R"}}, Kind::cterm, {27, 'z'}},
      {"both 0.8 s late", {{0.8, ctermAnswer + "\x1b[5;1R"}}, Kind::unknown, {'z'}},
      {"libvterm's 0.8 s late", {{0.8, "\x1b[?1;2c\x1b[5;1R"}}, Kind::unknown, {'z'}},
      {"the attributes in time, the position late", {{0, ctermAnswer}, {0.8, "\x1b[5;1R"}}, Kind::cterm, {'z'}},
      {"attributes of a hundred digits, late", {{0.8, "\x1b[=" + std::string(100, '9') + "c"}}, Kind::unknown, {'z'}},
  };
  for (const Case& c : cases) {
    UseFakePlatform();
    AnswerProbesWith(c.sent);
    EXPECT_EQ(ConsoleProbeTerminal(500).kind, c.told) << c.name;
    EXPECT_EQ(KeysUpToZ(), c.keys) << c.name;
  }
}

}  // namespace
