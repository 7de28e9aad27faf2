// The console: what its output interpreter keeps in step with the caller's
// screen, and how its key decoder turns the caller's bytes into keys.
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/keywait.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>
#include "console/internal.h"

using namespace doorkit;
using namespace doorkit::test;
using namespace doorkit::detail;

namespace {

// ---- Output ----

struct ScreenCase {
  const char* name;
  // Written in one call, byte by byte and in random pieces; the outcome below must be the same
  // each time.
  std::string text;
  std::string sent;  // what reaches the terminal
  // Foreground in the low four bits, background in the next three, blink in the top one; 7 is what
  // a fresh console starts with.
  int attr;
  int x, y;
};

// Each row starts from attribute 7 at column 1, row 1. ANSI and PC number colours differently: 31
// becomes 4, 34 becomes 1. For 1;33 then 44, colour 33 is PC 6, bold adds 8 to make 14, and
// background 1 gives 0x1E. Eighty x leave the cursor on column 80 and the 81st wraps, so a line
// end after the 80th goes to row 2, not 3. In the last row the 34 after the long run of ones has
// no effect, leaving 7 with bold, which is 15.
const ScreenCase screenCases[] = {
    {"plain text", "abc", "abc", 7, 4, 1},
    {"LF goes out as CR LF", "ab\ncd", "ab\r\ncd", 7, 3, 2},
    {"CR LF stays as it is", "ab\r\ncd", "ab\r\ncd", 7, 3, 2},
    {"CR", "abc\rd", "abc\rd", 7, 2, 1},
    {"BS stops at column 1", "ab\b\b\b", "ab\b\b\b", 7, 1, 1},
    {"tab", "abc\t", "abc\t", 7, 9, 1},
    {"bold yellow", "\x1b[1;33m", "\x1b[1;33m", 14, 1, 1},
    {"foreground then background", "\x1b[1;33m\x1b[44m", "\x1b[1;33m\x1b[44m", 0x1E, 1, 1},
    {"reset", "\x1b[1;33;44m\x1b[0m", "\x1b[1;33;44m\x1b[0m", 7, 1, 1},
    {"reset without a number", "\x1b[1;31m\x1b[m", "\x1b[1;31m\x1b[m", 7, 1, 1},
    {"ANSI red is PC colour 4", "\x1b[31m", "\x1b[31m", 4, 1, 1},
    {"ANSI blue is PC colour 1", "\x1b[34m", "\x1b[34m", 1, 1, 1},
    {"ANSI yellow is PC brown", "\x1b[33m", "\x1b[33m", 6, 1, 1},
    {"magenta background", "\x1b[45m", "\x1b[45m", 0x57, 1, 1},
    {"a 256-colour number is no attribute", "\x1b[38;5;1m", "\x1b[38;5;1m", 7, 1, 1},
    {"an RGB colour is no attribute", "\x1b[48;2;1;5;3m", "\x1b[48;2;1;5;3m", 7, 1, 1},
    {"blink", "\x1b[5m", "\x1b[5m", 0x87, 1, 1},
    {"bright foreground", "\x1b[92m", "\x1b[92m", 10, 1, 1},
    // A bright colour and bold are undone each on its own, as terminals do.
    {"default colour after a bright one", "\x1b[93m\x1b[39m", "\x1b[93m\x1b[39m", 7, 1, 1},
    {"default colour keeps bold", "\x1b[1;33m\x1b[39m", "\x1b[1;33m\x1b[39m", 15, 1, 1},
    {"22 keeps a bright colour", "\x1b[93m\x1b[22m", "\x1b[93m\x1b[22m", 14, 1, 1},
    {"a normal colour keeps bold", "\x1b[1;93m\x1b[33m", "\x1b[1;93m\x1b[33m", 14, 1, 1},
    {"bright background is the colour alone", "\x1b[104m", "\x1b[104m", 0x17, 1, 1},
    {"22 ends bold", "\x1b[1;35m\x1b[2;22m", "\x1b[1;35m\x1b[2;22m", 5, 1, 1},
    {"ESC 8 brings back the attribute of ESC 7", "\x1b[31m\x1b" "7\x1b[32m\x1b" "8",
     "\x1b[31m\x1b" "7\x1b[32m\x1b" "8", 4, 1, 1},
    {"ESC 8 without ESC 7", "\x1b[31m\x1b[3;3H\x1b" "8", "\x1b[31m\x1b[3;3H\x1b" "8", 7, 1, 1},
    {"CSI u leaves the attribute", "\x1b[31m\x1b[2;2H\x1b[s\x1b[32m\x1b[5;5H\x1b[u",
     "\x1b[31m\x1b[2;2H\x1b[s\x1b[32m\x1b[5;5H\x1b[u", 2, 2, 2},
    {"cursor position", "\x1b[5;10H", "\x1b[5;10H", 7, 10, 5},
    {"cursor home", "xx\x1b[H", "xx\x1b[H", 7, 1, 1},
    {"row missing", "\x1b[;7H", "\x1b[;7H", 7, 7, 1},
    {"position kept on the screen", "\x1b[99;200H", "\x1b[99;200H", 7, 80, 24},
    {"up and right", "\x1b[10;10H\x1b[2A\x1b[3C", "\x1b[10;10H\x1b[2A\x1b[3C", 7, 13, 8},
    {"left stops at column 1", "\x1b[D\x1b[5D", "\x1b[D\x1b[5D", 7, 1, 1},
    {"a count of 0 moves one", "\x1b[0B", "\x1b[0B", 7, 1, 2},
    {"clear sends the cursor home", "\x1b[5;5H\x1b[2J", "\x1b[5;5H\x1b[2J\x1b[H", 7, 1, 1},
    {"erase below leaves the cursor", "\x1b[5;5H\x1b[J", "\x1b[5;5H\x1b[J", 7, 5, 5},
    {"erase to end of line", "ab\x1b[K", "ab\x1b[K", 7, 3, 1},
    {"save and restore", "\x1b[3;4H\x1b[s\x1b[10;10H\x1b[u", "\x1b[3;4H\x1b[s\x1b[10;10H\x1b[u", 7, 4, 3},
    {"last column", std::string(80, 'x'), std::string(80, 'x'), 7, 80, 1},
    {"wrap", std::string(81, 'x'), std::string(81, 'x'), 7, 2, 2},
    {"line end after the last column", std::string(80, 'x') + "\n", std::string(80, 'x') + "\r\n", 7, 1, 2},
    {"bottom row scrolls", std::string(30, '\n'), [] {
       std::string s;
       for (int i = 0; i < 30; ++i) s += "\r\n";
       return s;
     }(), 7, 1, 24},
    {"private sequence ignored", "a\x1b[?25l", "a\x1b[?25l", 7, 2, 1},
    {"a title string is not shown", "\x1b]0;title\x07x", "\x1b]0;title\x07x", 7, 2, 1},
    {"a string ended by ESC backslash", "\x1b]0;t\x1b\\x", "\x1b]0;t\x1b\\x", 7, 2, 1},
    {"CAN cancels a sequence", "\x1b[1;3\x18x", "\x1b[1;3\x18x", 7, 2, 1},
    {"ESC starts a sequence anew", "\x1b[1;3\x1b[32m", "\x1b[1;3\x1b[32m", 2, 1, 1},
    {"a line end inside a sequence", "\x1b[1\n;33m", "\x1b[1\r\n;33m", 14, 1, 2},
    {"a high byte ends a sequence", "\x1b[1\xb0", "\x1b[1\xb0", 7, 2, 1},
    {"two-byte escape", "\x1b" "7ab\x1b" "8", "\x1b" "7ab\x1b" "8", 7, 1, 1},
    {"DEL is not shown", "a\x7f", "a\x7f", 7, 2, 1},
    {"many parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34m",
     "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;34m", 15, 1, 1},
};

// Reads the current fake world and console, so it has to run before the next UseFakePlatform. The
// text in how tells the ways of writing apart in a failure.
void Check(const ScreenCase& c, const std::string& how) {
  EXPECT_EQ(Fake().output, c.sent) << c.name << how;
  EXPECT_EQ(ConsoleAttr, c.attr) << c.name << how;
  EXPECT_EQ(ConsoleWhereX(), c.x) << c.name << how;
  EXPECT_EQ(ConsoleWhereY(), c.y) << c.name << how;
}

TEST(ConsoleOutput, FollowsWhatTheTerminalDoes) {
  for (const ScreenCase& c : screenCases) {
    UseFakePlatform();
    ConsoleWrite(c.text);
    Check(c, "");
  }
}

TEST(ConsoleOutput, ASequenceSplitOverManyWritesIsOneSequence) {
  std::mt19937 random(7);
  for (const ScreenCase& c : screenCases) {
    UseFakePlatform();
    // State must survive between writes: in 'ab\r\ncd' the LF arrives alone, and no second CR may
    // be added, because the CR before it came in an earlier call.
    for (char byte : c.text) ConsoleWrite(std::string(1, byte));
    Check(c, " (a byte per write)");

    UseFakePlatform();
    for (std::size_t p = 0; p < c.text.size();) {
      std::size_t n = 1 + random() % 4;
      ConsoleWrite(std::string_view(c.text).substr(p, n));
      p += n;
    }
    Check(c, " (random pieces)");
  }
}

TEST(ConsoleOutput, WritesEachCallThroughAtOnceInOneWrite) {
  UseFakePlatform();
  ConsoleWrite("one");
  ConsoleWriteLine("two");
  ConsoleGotoXY(3, 3);
  ConsoleClear();
  // A clear sends its erase and its homing together as one write. An empty write with no attribute
  // waiting adds no fifth one.
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"one", "two\r\n", "\x1b[3;3H", "\x1b[2J\x1b[H"}));
  ConsoleWrite("");
  EXPECT_EQ(Fake().writes.size(), 4u);
}

TEST(ConsoleOutput, AWriteOfMoreThanAKilobyteGoesOutWholeInBlocksOfOneAndInOneWriteWhenEfficient) {
  std::string text;
  // With the ending the text has between 3010 and 3019 bytes: two blocks of 1024 and a shorter
  // rest make the three writes expected below.
  for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "\x1b[1;33mend";
  for (bool efficient : {false, true}) {
    UseFakePlatform();
    ConsoleSetEfficient(efficient);
    ConsoleWrite(text);
    EXPECT_EQ(Fake().output, text) << efficient;
    if (efficient) {
      EXPECT_EQ(Fake().writes.size(), 1u);
    } else {
      ASSERT_EQ(Fake().writes.size(), 3u);
      EXPECT_EQ(Fake().writes[0].size(), 1024u);
      EXPECT_EQ(Fake().writes[1].size(), 1024u);
    }
    EXPECT_EQ(ConsoleAttr, 14);
    EXPECT_EQ(ConsoleWhereX(), 4);
    EXPECT_EQ(ConsoleWhereY(), 24);
  }
}

TEST(ConsoleOutput, AnAssignedAttributeGoesOutWithTheNextWrite) {
  UseFakePlatform();
  ConsoleAttr = 0x1E;  // yellow on blue
  EXPECT_EQ(Fake().output, "");
  ConsoleWrite("x");
  // 0x1E is written from scratch: 0 clears what was on, 1 and 33 make PC colour 14, and 44 is
  // background 1. The next write sends no sequence, the attribute being unchanged, and going back
  // to 7 needs just the 0.
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[0;1;33;44mx");
  ConsoleWrite("y");
  EXPECT_EQ(Fake().TakeOutput(), "y");
  ConsoleAttr = 7;
  ConsoleWriteLine();
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[0m\r\n");
  // 0x9C splits into the blink bit 0x80, background 1 and foreground 12, which is bold with PC
  // colour 4, hence 1, 5, 31 and 44.
  ConsoleAttr = 0x9C;  // blinking light red on blue
  ConsoleWrite("z");
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[0;1;5;31;44mz");
}

TEST(ConsoleOutput, ReadsItsOwnAttributeSequencesBack) {
  for (int attr = 0; attr < 256; ++attr) {
    UseFakePlatform();
    ConsoleAttr = static_cast<std::uint8_t>(attr);
    // An empty write still sends the waiting attribute, which gives the sequence without any text;
    // the second console then has to arrive at the same number from it.
    ConsoleWrite("");
    std::string sequence = Fake().TakeOutput();
    UseFakePlatform();
    ConsoleWrite(sequence);
    EXPECT_EQ(ConsoleAttr, attr) << sequence;
  }
}

TEST(ConsoleOutput, AnAttributeChangeEndsAHalfWrittenSequence) {
  UseFakePlatform();
  ConsoleWrite("\x1b[1;3");
  ConsoleAttr = 0x1F;
  ConsoleWrite("x");
  // CAN first: not every terminal takes the ESC as the start of a new one.
  EXPECT_EQ(Fake().output, "\x1b[1;3\x18\x1b[0;1;44mx");
  EXPECT_EQ(ConsoleWhereX(), 2);
  EXPECT_EQ(ConsoleAttr, 0x1F);
}

TEST(ConsoleOutput, ShutdownCancelsAHalfWrittenSequence) {
  UseFakePlatform();
  ConsoleWrite("\x1b[1;3");
  ConsoleShutdown();
  EXPECT_EQ(Fake().output, "\x1b[1;3\x18");
  UseFakePlatform();
  ConsoleWrite("done");
  ConsoleShutdown();
  EXPECT_EQ(Fake().output, "done");
}

TEST(ConsoleOutput, GotoIgnoresPositionsOffTheScreen) {
  UseFakePlatform();
  ConsoleGotoXY(5, 6);
  Fake().TakeOutput();
  // A position past an edge is dropped whole, neither sent nor clamped, unlike a cursor sequence
  // in written text, where 99;200 ends at row 24, column 80.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 25}, {-3, 2}}) {
    ConsoleGotoXY(x, y);
    EXPECT_EQ(Fake().TakeOutput(), "") << x << "," << y;
    EXPECT_EQ(ConsoleWhereX(), 5);
    EXPECT_EQ(ConsoleWhereY(), 6);
  }
  ConsoleGotoXY(80, 24);
  EXPECT_EQ(Fake().TakeOutput(), "\x1b[24;80H");
}

TEST(ConsoleOutput, ClearBlanksInTheAttributeInForce) {
  UseFakePlatform();
  ConsoleWrite("\x1b[9;9H");
  ConsoleAttr = 0x1E;
  ConsoleClear();
  // The attribute has to come before the erase, which blanks in the colours in force at that
  // moment.
  EXPECT_EQ(Fake().writes.back(), "\x1b[0;1;33;44m\x1b[2J\x1b[H");
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST(ConsoleOutput, FollowsTheScreenSize) {
  UseFakePlatform();
  Fake().columns = 40;
  Fake().rows = 10;
  ConsoleWrite("\x1b[99;99H");
  EXPECT_EQ(ConsoleWhereX(), 40);
  EXPECT_EQ(ConsoleWhereY(), 10);
  EXPECT_EQ(ConsoleScreenWidth(), 40);
  // Asking for the width takes in the new size, and the cursor, at column 40 until now, is pulled
  // back to the last column left.
  Fake().columns = 20;
  EXPECT_EQ(ConsoleScreenWidth(), 20);
  EXPECT_EQ(ConsoleWhereX(), 20);
}

// ---- Input ----

struct InputEnded {};

// Every key the console gives for `pieces`, each piece one read of the
// link, `gapSeconds` apart; then the link closes.
std::vector<int> Keys(const std::vector<std::string>& pieces, double gapSeconds = 0.001) {
  UseFakePlatform();
  // Throwing is what gets the loop below to stop once the link has closed, since the console calls
  // the handler when no key is left.
  ConsoleSetInputEndHandler([] { throw InputEnded{}; });
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0)
      Fake().Type(pieces[i]);
    else
      Fake().TypeAt(gapSeconds * static_cast<double>(i), pieces[i]);
  }
  Fake().inputEnds = true;
  std::vector<int> keys;
  try {
    // Keys are taken before time moves on. ConsoleIdle(1) advances the fake clock by a
    // millisecond, which lets later pieces arrive and a lone ESC be decided. The bound turns an
    // input end that is never told into a failure instead of a hang.
    for (int guard = 0; guard < 10'000'000; ++guard) {
      if (ConsoleKeyPressed())
        keys.push_back(ConsoleReadKey());
      else
        ConsoleIdle(1);
    }
    ADD_FAILURE() << "the input never ended";
  } catch (const InputEnded&) {
  }
  return keys;
}

struct KeyCase {
  std::string bytes;
  // A key without a character comes as two values, 0 and then its scan code, such as 0, 72 for
  // cursor up.
  std::vector<int> keys;
};

// Different sequences for one key give the same codes. An unknown but complete sequence gives
// nothing, while one cut off, such as ESC [, comes out as the separate keys 27 and '['. The NUL
// after a CR is dropped, and DEL reads as backspace, 8. The older mouse report takes three bytes
// after ESC [ M, high ones included, so an x after them is a key again.
const KeyCase keyCases[] = {
    {"a", {'a'}},
    {"\x03", {3}},
    {"\xe4", {0xe4}},
    {"\x7f", {8}},
    {"\b", {8}},
    {"\x1b[A", {0, 72}},
    {"\x1b[B", {0, 80}},
    {"\x1b[C", {0, 77}},
    {"\x1b[D", {0, 75}},
    {"\x1b[H", {0, 71}},
    {"\x1b[1~", {0, 71}},
    {"\x1b[K", {0, 79}},
    {"\x1b[4~", {0, 79}},
    {"\x1b[F", {0, 79}},
    {"\x1b[5~", {0, 73}},
    {"\x1b[6~", {0, 81}},
    {"\x1b[3~", {0, 83}},
    {"\x1b[2~", {0, 82}},
    {"\x1bOA", {0, 72}},
    {"\x1bOP", {0, 59}},
    {"\x1b[11~", {0, 59}},
    {"\x1b[1;5A", {0, 72}},
    {"\x1b[99~x", {'x'}},
    {"\x1b[200~", {}},
    {"\x1bx", {27, 'x'}},
    {"\x1b\x1b[A", {27, 0, 72}},
    {"\x1b", {27}},
    {"\x1b[", {27, '['}},
    {std::string("\r\0", 2), {13}},
    {std::string("\0a", 2), {'a'}},
    {std::string("\0\x1b[A", 4), {0, 72}},
    {"\r\n", {13, 10}},
    // The mouse's reports, which no door asked for here: never keys.
    {"\x1b[<0;10;5Mx", {'x'}},
    {"\x1b[<0;10;5m\x1b[<2;1;1M", {}},
    {"\x1b[M !!x", {'x'}},
    {"\x1b[M\x23\xff\xff", {}},
};

TEST(ConsoleKeys, DecodesKeysFromTheLink) {
  for (const KeyCase& c : keyCases) EXPECT_EQ(Keys({c.bytes}), c.keys) << c.bytes;
}

TEST(ConsoleKeys, ASequenceSplitOverSeveralReadsIsOneKey) {
  for (const KeyCase& c : keyCases) {
    std::vector<std::string> pieces;
    for (char byte : c.bytes) pieces.emplace_back(1, byte);
    // At 2 ms a byte, the 10 bytes of ESC [<0;10;5m take 18 ms, so the 10 ms limit cannot run from
    // the first byte of a sequence to its last.
    EXPECT_EQ(Keys(pieces, 0.002), c.keys) << c.bytes;
  }
}

TEST(ConsoleKeys, ALoneEscIsDecidedAfterTenMilliseconds) {
  // The gap decides: at 11 ms the ESC is already a key of its own and [A follows as two
  // characters; at 9 ms the three bytes are cursor up.
  EXPECT_EQ(Keys({"\x1b", "[A"}, 0.011), (std::vector<int>{27, '[', 'A'}));
  EXPECT_EQ(Keys({"\x1b", "[A"}, 0.009), (std::vector<int>{0, 72}));

  UseFakePlatform();
  Fake().Type("\x1b");
  EXPECT_FALSE(ConsoleKeyPressed());
  // Polled each millisecond, the ESC stays undecided up to 9 ms; the range from 10 to 11 ms allows
  // for one step of polling.
  while (Fake().monotonicNs < 9'000'000) {
    ConsoleIdle(1);
    EXPECT_FALSE(ConsoleKeyPressed()) << Fake().monotonicNs;
  }
  while (!ConsoleKeyPressed()) ConsoleIdle(1);
  EXPECT_GE(Fake().monotonicNs, 10'000'000);
  EXPECT_LE(Fake().monotonicNs, 11'000'000);
  EXPECT_EQ(ConsoleReadKey(), 27);
}

// The door's mouse: a press is a click, at its cell; releases, drags, the
// wheel and modified presses are nothing; a report cut off, and its rest
// coming late, never a key. Off at the end.
TEST(ConsoleKeys, TheMouseGivesClicksWhereTheDoorTurnsItOn) {
  UseFakePlatform();
  Session.emulation = 1;
  StartSessionClock(60);
  EXPECT_FALSE(ConsoleSetMouse(true)) << "a terminal not known";
  EXPECT_EQ(Fake().output, "");
  // The mouse is refused until the caller's terminal is known, even under ANSI. The output is
  // cleared so that the next check sees the switching sequences alone.
  ConsoleSetTerminal({CallerTerminal::Kind::other, 0, 0});
  Fake().ClearOutput();
  ASSERT_TRUE(ConsoleSetMouse(true));
  EXPECT_EQ(Fake().output, "\x1b[?1000h\x1b[?1006h");
  EXPECT_EQ(ConsoleWhereX(), 1);
  // The first number holds the button, 0 left, 1 middle, 2 right, with 4 added for Shift, 32 for a
  // drag and 64 for the wheel. The older form adds 32 to each value: hex 22, 2b and 26 are 34, 43
  // and 38, so button 2 at column 11, row 6. An empty Key marks a report that must give no click.
  const struct {
    const char* bytes;
    Key key;
  } reports[] = {
      {"\x1b[<0;10;5M", Key::Click(MouseButton::left, 10, 5)},
      {"\x1b[<2;80;24M", Key::Click(MouseButton::right, 80, 24)},
      {"\x1b[<1;300;200M", Key::Click(MouseButton::middle, 300, 200)},
      {"\x1b[M\x22\x2b\x26", Key::Click(MouseButton::right, 11, 6)},  // the older form
      {"\x1b[<0;10;5m", Key()},                                     // a release
      {"\x1b[<32;10;5M", Key()},                                    // a drag
      {"\x1b[<64;10;5M", Key()},                                    // the wheel
      {"\x1b[<4;10;5M", Key()},                                     // with Shift
      {"\x1b[M#!!", Key()},                                         // the older form's release
  };
  for (const auto& r : reports) {
    // The z behind each report shows that the report was consumed whole: it is the first key when
    // there is no click and the second after one.
    Fake().Type(std::string(r.bytes) + "z");
    const Key got = WaitKey({.withinMs = 100}).key;
    if (r.key) {
      EXPECT_EQ(got, r.key) << r.bytes;
      EXPECT_EQ(WaitKey({.withinMs = 100}).key, Key::Char('z')) << r.bytes;
    } else {
      EXPECT_EQ(got, Key::Char('z')) << r.bytes;
    }
  }
  const Key click = Key::Click(MouseButton::middle, 300, 200);
  EXPECT_TRUE(click.IsClick());
  EXPECT_FALSE(click.IsChar() || click.IsSpecial());
  EXPECT_EQ(click.Button(), MouseButton::middle);
  EXPECT_EQ(click.Column(), 300);
  EXPECT_EQ(click.Row(), 200);
  EXPECT_FALSE(KeySet({keyEnter, keyUp}).Contains(click));
  // Cut off, its rest late: nothing; the key after it comes.
  Fake().Type("\x1b[<0;1");
  // A second is far past the 10 ms of a lone ESC, yet the rest of the report must still be
  // swallowed up to its M, leaving q.
  Fake().TypeAt(1.0, "0;5Mq");
  EXPECT_EQ(WaitKey({.withinMs = 3000}).key, Key::Char('q'));
  // The keys' byte form passes clicks over.
  Fake().Type("\x1b[<0;1;1Mk");
  EXPECT_EQ(ConsoleReadKey(), 'k');
  Fake().ClearOutput();
  detail::ConsoleShutdown();
  EXPECT_NE(Fake().output.find("\x1b[?1006l\x1b[?1000l"), std::string::npos);
}

TEST(ConsoleKeys, ANulIsNoKey) {
  UseFakePlatform();
  // The length is given because a plain literal would end at its NUL and type nothing.
  Fake().Type(std::string("\0", 1));
  EXPECT_FALSE(ConsoleKeyPressed());
  Fake().Type("H");
  ASSERT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(ConsoleReadKey(), 'H');
}

TEST(ConsoleKeys, ReadKeyWaitsForAKey) {
  UseFakePlatform();
  Fake().TypeAt(5.0, "q");
  EXPECT_EQ(ConsoleReadKey(), 'q');
  // The fake clock stands exactly at the arrival time: the wait neither ends early nor oversleeps
  // the byte.
  EXPECT_EQ(Fake().monotonicNs, 5'000'000'000);
}

TEST(ConsoleKeys, AFloodOfBytesArrivesWhole) {
  std::mt19937 random(11);
  std::string sent;
  std::vector<std::string> pieces;
  while (sent.size() < 100000) {
    std::string piece;
    std::size_t n = 1 + random() % 700;
    // Drawn from the 95 printable characters, space to ~, so each byte is one key and no sequence
    // can form.
    for (std::size_t i = 0; i < n; ++i) piece += static_cast<char>(' ' + random() % 95);
    sent += piece;
    pieces.push_back(piece);
  }
  std::vector<int> keys = Keys(pieces, 0.0);
  ASSERT_EQ(keys.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(keys[i], sent[i]) << i;
}

TEST(ConsoleKeys, AFloodIsReadInBlocksNotAKeyAtATime) {
  UseFakePlatform();
  const std::string flood(100000, 'x');
  Fake().Type(flood + "\r");
  std::string keys;
  while (keys.size() <= flood.size()) {
    ASSERT_TRUE(ConsoleKeyPressed());
    keys += static_cast<char>(ConsoleReadKey());
  }
  EXPECT_EQ(keys, flood + "\r");
  // 100000 / 256 is 390, so fewer than 390 reads must bring in 100001 keys, more than 256 bytes a
  // read on average.
  EXPECT_LT(Fake().inputReads, 100000 / 256) << "reads of the link";
}

TEST(ConsoleKeys, TheEndOfInputIsToldOnlyWhenNoKeyIsLeft) {
  UseFakePlatform();
  bool ended = false;
  // The handler captures nothing, so it reaches the local flag through a static pointer, set
  // before the handler is installed.
  static bool* flag;
  flag = &ended;
  ConsoleSetInputEndHandler([] {
    *flag = true;
    throw InputEnded{};
  });
  Fake().Type("ab");
  Fake().inputEnds = true;
  EXPECT_TRUE(ConsoleKeyPressed());
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 'b');
  EXPECT_FALSE(ended);
  // Both typed keys came out first; the poll that finds nothing left tells the end, and the read
  // after it tells it again.
  EXPECT_THROW(ConsoleKeyPressed(), InputEnded);
  EXPECT_TRUE(ended);
  EXPECT_THROW(ConsoleReadKey(), InputEnded);
}

}  // namespace

// A text written whole is interpreted as it is byte by byte: the same
// bytes to the caller, the same cursor and attribute, on a narrow screen
// where runs of text wrap, among control bytes, sequences of every shape
// (colours with numbers left out, extended colours, more numbers than are
// kept, markers, intermediates, numbers past 9999) and high bytes; for a
// CP437 caller and a UTF-8 one, with the screen kept and not.
TEST(ConsoleWrite, TextWrittenWholeIsTakenAsItIsByteByByte) {
  // The loose parts at the end, together with ESC and [ alone, can join into sequences across
  // pieces or be cut short by what follows.
  const std::string_view pieces[] = {
      "abc", "0123456789", "x", "\r", "\n", "\r\n", "\b", "\t", "\x1b[5C", "\x1b[1;31m", "\x1b[2J", "\x1b", "[",
      "\x7f", "\xb0\xb1\xb2", "\x18", "\x1b]0;t\x07", "\x1b[m", "\x1b[;1;m", "\x1b[0;5;44;97m", "\x1b[38;5;12m",
      "\x1b[48;2;1;2;3;1m", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31m", "\x1b[22;25;39;49m", "\x1b[99999;34m",
      "\x1b[1:2m", "\x1b[?7l", "\x1b[?7h", "\x1b[=4h", "\x1b[ q", "\x1b[3;4H", "\x1b[K", "\x1b[6n", "\x1b" "7", "\x1b" "8",
      "\x1b[1;3", "4m", ";"};
  std::mt19937 random(1222);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    // Rounds go through the four combinations in turn: remainder 0 is neither, 1 UTF-8, 2 kept, 3
    // both, 500 rounds of each.
    const bool utf8 = round % 2 == 1, kept = round % 4 >= 2;
    auto write = [&](bool whole) {
      FakeWorld& world = UseFakePlatform();
      world.columns = 10;
      world.rows = 4;
      ConsoleSetUtf8(utf8);
      ConsoleKeepScreen(kept);
      if (whole) {
        ConsoleWrite(text);
      } else {
        for (char c : text) ConsoleWrite(std::string_view(&c, 1));
      }
      // The output is copied into the tuple, because the next call of write starts the world anew.
      return std::tuple(world.output, ConsoleWhereX(), ConsoleWhereY(), ConsoleAttr);
    };
    EXPECT_EQ(write(true), write(false)) << testing::PrintToString(text) << (utf8 ? " utf8" : "") << (kept ? " kept" : "");
  }
}

// ---- The reset ----

TEST(ConsoleReset, LeavesTheConsoleAsAFreshProcessHasIt) {
  UseFakePlatform();
  // Everything a door and its caller can leave behind: a key held by the
  // test for one, a half-typed sequence, an open block with output in it,
  // both modes, a colour, the cursor moved, a half-written sequence.
  Fake().Type("k\x1b[");
  // Asking for a key draws the typed bytes into the console, so the reset has held input to drop
  // and not merely bytes still on the link.
  ASSERT_TRUE(ConsoleKeyPressed());
  ConsoleSetEfficient(true);
  ConsoleSetUtf8(true);
  // In an open block output is gathered, so the writes below are still held back when the reset
  // comes.
  ConsoleBeginBlock();
  ConsoleAttr = 0x1E;
  ConsoleGotoXY(10, 5);
  ConsoleWrite("gathered \x1b[1;3");

  Fake().ClearOutput();
  ConsoleReset();
  EXPECT_EQ(Fake().output, "");  // nothing gathered comes out
  EXPECT_FALSE(ConsoleEfficient());
  EXPECT_FALSE(ConsoleUtf8());
  EXPECT_FALSE(ConsoleUtf8Decided());
  EXPECT_EQ(ConsoleAttr, 7);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
  EXPECT_FALSE(ConsoleKeyPressed());  // neither the held key nor the half sequence
  Fake().Type("a");
  EXPECT_EQ(ConsoleReadKey(), 'a');
  // No block is open: each write goes out by itself; no sequence is left
  // to cancel; a shown byte from 0x80 up goes out as it is.
  ConsoleWrite("x\xB0");
  ConsoleWrite("y");
  EXPECT_EQ(Fake().writes, (std::vector<std::string>{"x\xB0", "y"}));
}

// ---- The one platform table of earlier versions ----

namespace {
namespace one_table {

std::string written;
std::string typed = "q";

void Nothing() {}
void Write(const char* bytes, std::size_t count) { written.append(bytes, count); }
// Hands out a single byte per call and returns 0 at once when none is left, whatever its third
// argument says.
long Read(char* buffer, std::size_t capacity, std::int64_t) {
  if (typed.empty() || capacity == 0) return 0;
  buffer[0] = typed[0];
  typed.erase(0, 1);
  return 1;
}
bool Size(int& columns, int& rows) {
  columns = 40;
  rows = 10;
  return true;
}
// Neither sleeping nor the clock below moves time, so the test may only read a key that is already
// there.
void Sleep(std::int64_t) {}
std::int64_t Monotonic() { return 0; }
TimeOfDay Noon() { return {12, 0, 0, 0}; }
void Grace(std::int64_t) {}

}  // namespace one_table
}  // namespace

TEST(ConsolePlatform, TheOneTableOfEarlierVersionsStillDrivesTheConsole) {
  const ConsolePlatform& system = ConsoleSystemPlatform();
  EXPECT_EQ(system.writeOutput, SystemLink().writeOutput);
  EXPECT_EQ(system.timeOfDay, SystemClock().timeOfDay);
  EXPECT_EQ(system.openFile, SystemFiles().openFile);

  UseFakePlatform();
  // A copy of the system table, so entries not replaced below, such as openFile, stay the
  // system's.
  ConsolePlatform mine = system;
  mine.startUp = mine.restore = one_table::Nothing;
  mine.writeOutput = one_table::Write;
  mine.readInput = one_table::Read;
  mine.screenSize = one_table::Size;
  mine.sleep = one_table::Sleep;
  mine.monotonicNs = one_table::Monotonic;
  mine.timeOfDay = one_table::Noon;
  mine.startGraceTimer = one_table::Grace;
  ConsoleUsePlatform(mine);
  ConsoleWrite("hello");
  EXPECT_EQ(one_table::written, "hello");
  EXPECT_EQ(ConsoleReadKey(), 'q');
  EXPECT_EQ(ConsoleScreenWidth(), 40);
  EXPECT_EQ(ConsoleTimeOfDay().hour, 12);
  UseFakePlatform();  // the fake's tables again for the tests that follow
}

namespace {

// The local date from the clock table in use: the fake one's turns at
// midnight as its clock runs, and the system's is the system's.
TEST(ConsoleDate, TurnsAtMidnightWithTheTimeOfDay) {
  using doorkit::test::Fake;
  doorkit::test::UseFakePlatform();
  doorkit::LocalDate date = doorkit::ConsoleDate();
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.weekday, 4);  // a Thursday
  // Weekdays count from Sunday as 0, so 25 December 2026, a Friday, is 5. The year 2000 is a leap
  // year through the rule for multiples of 400.
  const struct {
    int year, month, day;
    int nextYear, nextMonth, nextDay, nextWeekday;
  } cases[] = {
      {2026, 12, 24, 2026, 12, 25, 5},
      {2026, 12, 31, 2027, 1, 1, 5},
      {2024, 2, 28, 2024, 2, 29, 4},
      {2100, 2, 28, 2100, 3, 1, 1},  // no leap day in 2100
      {2000, 2, 28, 2000, 2, 29, 2},
  };
  for (const auto& c : cases) {
    Fake().SetDate(c.year, c.month, c.day);
    Fake().SetTimeOfDay(23, 59, 59);
    EXPECT_EQ(doorkit::ConsoleDate().day, c.day) << c.year << "-" << c.month << "-" << c.day;
    Fake().monotonicNs += 1'000'000'000;  // midnight
    date = doorkit::ConsoleDate();
    EXPECT_EQ(date.year, c.nextYear);
    EXPECT_EQ(date.month, c.nextMonth);
    EXPECT_EQ(date.day, c.nextDay);
    EXPECT_EQ(date.weekday, c.nextWeekday) << c.nextYear << "-" << c.nextMonth << "-" << c.nextDay;
    EXPECT_EQ(doorkit::ConsoleTimeOfDay().hour, 0);
  }
  // Setting the time keeps the date; two days of clock move it two days.
  Fake().SetDate(2026, 12, 24);
  Fake().SetTimeOfDay(1, 0, 0);
  EXPECT_EQ(doorkit::ConsoleDate().day, 24);
  // From 01:00 on the 24th, 48 hours lead to 01:00 on the 26th.
  Fake().monotonicNs += 2 * 86400'000'000'000LL;
  EXPECT_EQ(doorkit::ConsoleDate().day, 26);
}

TEST(ConsoleDate, IsTheSystemsLocalDateOnTheSystemClock) {
  doorkit::test::UseFakePlatform();
  doorkit::UseClockPlatform(doorkit::SystemClock());
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  const doorkit::LocalDate date = doorkit::ConsoleDate();
  // (A test run across midnight sees the next day.)
  if (date.day == local.tm_mday) {
    // localtime_r counts years from 1900 and months from 0, hence the added 1900 and 1.
    EXPECT_EQ(date.year, local.tm_year + 1900);
    EXPECT_EQ(date.month, local.tm_mon + 1);
    EXPECT_EQ(date.weekday, local.tm_wday);
  }
  doorkit::test::UseFakePlatform();
}

}  // namespace
