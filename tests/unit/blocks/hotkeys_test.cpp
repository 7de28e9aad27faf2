// Art that a key interrupts: the key stops the file at once, keys outside
// the set are dropped, and the hot-key menu waits where the file ended.
#include <gtest/gtest.h>

#include <string>

#include <doorkit/console.h>
#include <doorkit/hotkeys.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// A set of keys as written (not both cases of a letter: the display
// compares them as capitals itself).
KeySet Keys(std::string_view keys) {
  KeySet set;
  for (char c : keys) set.Add(Key::Char(static_cast<std::uint8_t>(c)));
  return set;
}

// The key that stopped the display, or 0 where none did.
std::uint8_t Returned(const DisplayResult& result) {
  return result.ending == Ending::endKey ? result.key.Byte() : 0;
}

void WithArt(int lines) {
  UseFakePlatform();
  Fake().SetTimeOfDay(10, 0, 0);
  StartSessionClock(60);
  Session.emulation = 1;
  Fake().memoryFiles["menu.ans"] = Lines(lines);
}

TEST(DisplayFileUntilKey, AKeyOfTheSetStopsTheFileAtOnce) {
  struct Case {
    const char* name;
    const char* keys;
    std::string typed;  // once 40 bytes have gone out
    std::uint8_t returned;
    bool whole;  // the whole file was sent
  };
  const Case cases[] = {
      {"no key: the whole file", "ABQ", "", 0, true},
      {"a key of the set, in small letters", "ABQ", "q", 'Q', false},
      {"a set in small letters, a small key", "abq", "q", 'Q', false},
      {"a set in small letters, a capital key", "abq", "Q", 'Q', false},
      {"keys outside the set are dropped", "ABQ", "xz", 0, true},
      {"an empty set: any key", "", "z", 'Z', false},
      {"an arrow is no key of the set", "ABQ", "\x1b[B", 0, true},
  };
  for (const Case& c : cases) {
    for (bool efficient : {false, true}) {
      WithArt(100);
      ConsoleSetEfficient(efficient);
      static std::string typed;
      typed = c.typed;
      Fake().onWrite = [] {
        if (!typed.empty() && Fake().output.size() >= 40) {
          Fake().Type(typed);
          typed.clear();
        }
      };
      EXPECT_EQ(Returned(DisplayFileUntilKey({.file = "menu", .endKeys = Keys(c.keys)})), c.returned)
          << c.name << efficient;
      Fake().onWrite = nullptr;
      EXPECT_FALSE(Session.displayFailed);
      if (c.whole) {
        EXPECT_EQ(Fake().output, Lines(100)) << c.name << efficient;
      } else {
        // Stopped within a line of the key: the rest is not sent.
        EXPECT_LT(Fake().output.size(), 60u) << c.name << efficient;
        EXPECT_TRUE(Lines(100).starts_with(Fake().output)) << c.name << efficient;
      }
    }
  }
}

TEST(DisplayFileUntilKey, PagesWithThePagePromptWhereAsked) {
  WithArt(30);
  Session.screenLines = 10;
  Fake().TypeAt(0.5, "n");  // at the first prompt: no more
  EXPECT_EQ(DisplayFileUntilKey({.file = "menu", .paging = true, .endKeys = Keys("Q")}).ending, Ending::shown);
  const std::string& out = Fake().output;
  EXPECT_NE(out.find("line 9\r\n"), std::string::npos);
  EXPECT_EQ(out.find("line 10\r\n"), std::string::npos);
  EXPECT_NE(out.find("-More-"), std::string::npos);
  // A key of the set before a prompt still stops it.
  WithArt(30);
  Session.screenLines = 10;
  Fake().Type("q");
  EXPECT_EQ(Returned(DisplayFileUntilKey({.file = "menu", .paging = true, .endKeys = Keys("Q")})), 'Q');
  EXPECT_EQ(Fake().output.find("-More-"), std::string::npos);
}

TEST(DisplayFileUntilKey, AFileThatCannotBeOpenedIsTold) {
  WithArt(1);
  EXPECT_EQ(DisplayFileUntilKey({.file = "nothing/here", .endKeys = Keys("Q")}).ending, Ending::notShown);
  EXPECT_TRUE(Session.displayFailed);
}

TEST(HotKeyMenu, WaitsForAKeyOfTheSetWhereTheFileEnded) {
  WithArt(5);
  Fake().TypeAt(1, "x");
  Fake().TypeAt(2, "b");
  EXPECT_EQ(Returned(HotKeyMenu({.file = "menu", .endKeys = Keys("AB")})), 'B');
  EXPECT_EQ(Fake().output, Lines(5));  // no echo
  EXPECT_NEAR(static_cast<double>(Fake().monotonicNs) / 1e9, 2, 0.01);
  // A set in small letters takes a key of either case there too.
  WithArt(5);
  Fake().TypeAt(1, "x");
  Fake().TypeAt(2, "B");
  EXPECT_EQ(Returned(HotKeyMenu({.file = "menu", .endKeys = Keys("ab")})), 'B');
}

}  // namespace
