// The adding pipe-code writer, shown widths, padding and repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <doorkit/colortext.h>
#include <doorkit/console.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

void StartWith(int emulation, std::uint8_t attr) {
  UseFakePlatform();
  Session.emulation = static_cast<std::uint8_t>(emulation);
  ConsoleAttr = attr;
  ConsoleWrite("");
  Fake().ClearOutput();
}

TEST(PipeWriteAdding, CodesAddUpWherePipeWriteUndoesThem) {
  struct Case {
    const char* text;
    int pipeWriteAttr;  // the attribute of the "A" each writer shows
    int addingAttr;
  } cases[] = {
      {"|14|17A", 0x17, 0x1E},    // the specified writer: the snapshot's yellow undone
      {"|17|14A", 0x0E, 0x1E},
      {"|17|04|20|12A", 0x0C, 0x4C},
      {"|20|03A", 0x03, 0x43},
      {"|#1EA", 0x07, 0x1E},      // both halves at once (text to PipeWrite)
      {"|#47|15A", 0x0F, 0x4F},
      {"|15|#07A", 0x0F, 0x07},
      {"|09A", 0x09, 0x09},
  };
  for (const Case& c : cases) {
    for (int adding = 0; adding < 2; ++adding) {
      StartWith(1, 7);
      ConsoleClear();
      if (adding)
        PipeWriteAdding(c.text);
      else
        PipeWrite(c.text);
      const CallerScreen screen = Fake().Screen();
      const int column = static_cast<int>(screen.Row(1).find('A')) + 1;
      EXPECT_EQ(screen.CellAttr(1, column), adding ? c.addingAttr : c.pipeWriteAttr)
          << c.text << (adding ? " added" : " through PipeWrite");
      EXPECT_EQ(ConsoleAttr, adding ? c.addingAttr : c.pipeWriteAttr) << c.text;
    }
  }
}

TEST(PipeWriteAdding, SendsOnlyTheHalfThatChanges) {
  struct Case {
    const char* text;
    std::string sent;
  } cases[] = {
      {"|14|17A", "\x1b[1;33m\x1b[44mA"},       // a bright foreground keeps the background
      {"|17|03A", "\x1b[44m\x1b[0;36m\x1b[44mA"},  // a dark one resets it: sent again
      {"|#1EA", "\x1b[1;33m\x1b[44mA"},
      {"ab|CRc", "ab\r\nc"},
      {"|XY|", "|XY|"},
  };
  for (const Case& c : cases) {
    StartWith(1, 7);
    PipeWriteAdding(c.text);
    EXPECT_EQ(Fake().output, c.sent) << c.text;
  }
}

TEST(PipeWriteAdding, GivesAPlainCallerTheTextAndLineEndsAlone) {
  StartWith(0, 7);
  PipeWriteAddingLn("|14|#1EGold|CR|07x");
  EXPECT_EQ(Fake().output, "Gold\r\nx\r\n");
  EXPECT_EQ(ConsoleAttr, 7);
  EXPECT_EQ(Session.lineCount, 3);
}

TEST(PipeWriteAdding, WritesARowOfAnyLengthInRuns) {
  StartWith(1, 7);
  std::string row;
  for (int i = 0; i < 40; ++i) row += (i % 2 ? "|#1E" : "|#4F") + std::string("ab");
  PipeWriteAdding(row);
  const CallerScreen screen = Fake().Screen();
  EXPECT_EQ(screen.Row(1), Repeat("ab", 40));
  EXPECT_EQ(screen.CellAttr(1, 1), 0x4F);
  EXPECT_EQ(screen.CellAttr(1, 4), 0x1E);
  EXPECT_EQ(screen.cursorX, 80);
  // The text between codes is one console write, not a write a byte.
  EXPECT_EQ(std::count(Fake().writes.begin(), Fake().writes.end(), "ab"), 40);
}

TEST(ShownWidth, CountsTheColumnsTheCallerSees) {
  struct Case {
    std::string text;
    std::size_t width;
  } cases[] = {
      {"", 0},
      {"Gold", 4},
      {"|14Gold|07", 4},
      {"|#1EGo", 2},
      {"|CLa|CRb", 2},
      {"||14", 3},               // a doubled bar is a bar as text: no code follows
      {"|||14", 1},
      {"| 14", 4},               // a bar that starts no code shows
      {"|1", 2}, {"|24", 3}, {"|#8E", 4}, {"|cl", 3},
      {"\x1b[1;33mab\x1b[0m", 2},
      {"\x1b[2J\x1b[10;5Hx", 1},
      {"\x1b]0;title\ax", 1},     // a string sequence to its BEL
      {"\x1b" "7x\x1b" "8", 1},
      {"\x1b[1;3", 0},            // a sequence cut short takes none
      {"a\r\nb\tc\x07", 3},       // control bytes take none
      {"\xDA\xC4\xC4\xBF", 4},    // CP437 bytes: a column each
  };
  for (const Case& c : cases) EXPECT_EQ(ShownWidth(c.text), c.width) << '"' << c.text << '"';
}

TEST(Padding, PutsATextInExactlyItsColumns) {
  struct Case {
    std::string (*pad)(std::string_view, std::size_t, char);
    std::string text;
    std::size_t width;
    char fill;
    std::string padded;
  } cases[] = {
      {PadRight, "|14ab", 5, ' ', "|14ab   "},
      {PadLeft, "|14ab", 5, '.', "...|14ab"},
      {PadCenter, "ab", 5, ' ', " ab  "},
      {PadCenter, "|#1Eab|07", 6, '-', "--|#1Eab|07--"},
      {PadRight, "", 3, ' ', "   "},
      {PadRight, "|14abcdef|07", 3, ' ', "|14abc|07"},  // cut: the codes after it kept
      {PadLeft, "\x1b[1mabcd\x1b[0m", 2, ' ', "\x1b[1mab\x1b[0m"},
      {PadCenter, "abc", 0, ' ', ""},
      {PadRight, "ab\x1b", 4, ' ', "ab  "},      // an unfinished sequence would eat the blanks
      {PadRight, "ab\x1b[1;3", 3, '.', "ab."},
  };
  for (const Case& c : cases) {
    const std::string padded = c.pad(c.text, c.width, c.fill);
    EXPECT_EQ(padded, c.padded) << '"' << c.text << "\" in " << c.width;
    EXPECT_EQ(ShownWidth(padded), c.width) << '"' << c.text << '"';
  }
  EXPECT_EQ(FitWidth("|14abc", 5), "|14abc");
  EXPECT_EQ(FitWidth("|14abc|07", 1), "|14a|07");
}

TEST(Padding, ShowsACodedRowInItsColumnsForEveryCaller) {
  // 80 columns of status, the same for ANSI, plain and UTF-8 callers.
  const std::string row = PadRight("|#1E Gold: |#1F" + std::string(IntToStr(5000000000LL)) +
                                       "|#1E  \xB3 Turns: |#1F12",
                                   79) +
                          "\xB3";
  for (int kind = 0; kind < 3; ++kind) {
    StartWith(kind == 1 ? 0 : 1, 7);
    if (kind == 2) ConsoleSetUtf8(true);
    PipeWriteAdding(row);
    const CallerScreen screen = Fake().Screen();
    EXPECT_EQ(screen.cursorX, 80) << "kind " << kind;
    EXPECT_EQ(screen.Row(1).substr(0, 17), " Gold: 5000000000") << "kind " << kind;
    EXPECT_EQ(screen.Row(1)[79], '\xB3') << "kind " << kind;
    if (kind != 1) {
      EXPECT_EQ(screen.CellAttr(1, 2), 0x1E);
      EXPECT_EQ(screen.CellAttr(1, 8), 0x1F);
      EXPECT_EQ(screen.CellAttr(1, 79), 0x1F) << "the padding in the colour in force";
    }
  }
}

// Text from outside, through every way the kit offers to show it: the
// caller sees it as typed (pipe codes and all, "?" for each control byte),
// in the colours in force, and no byte of it reaches the link as a control.
TEST(OutsideText, ShowsAsTypedThroughEveryWriterAndIsNeverObeyed) {
  struct Case {
    std::string outside;
    std::string shown;
  } cases[] = {
      {"jane", "jane"},
      {"\x1b]0;owned\a", "?]0;owned?"},
      {"\x1b[2J\x1b[10;5H", "?[2J?[10;5H"},
      {"|14yellow|CL|CR|#1E", "|14yellow|CL|CR|#1E"},
      {"a||b|", "a||b|"},
      {"line\r\nend\ttab\x7f\x08", "line??end?tab??"},
      {"Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},  // CP437 letters stay
  };
  const std::function<void(const std::string&)> writers[] = {
      [](const std::string& outside) { TextWrite(outside); },
      [](const std::string& outside) { RawWrite(AsText(outside)); },
      [](const std::string& outside) { StatusWrite(1, 1, AsText(outside), 0x0E); },
      [](const std::string& outside) { PipeWriteAdding("|14" + AsPipeText(outside)); },
      [](const std::string& outside) { PipeWriteAdding(PadRight("|14" + AsPipeText(outside), 30)); },
  };
  const int attrs[] = {0x07, 0x07, 0x0E, 0x0E, 0x0E};
  for (const Case& c : cases) {
    for (std::size_t w = 0; w < std::size(writers); ++w) {
      StartWith(1, 0x07);
      writers[w](c.outside);
      const CallerScreen screen = Fake().Screen();
      EXPECT_EQ(screen.Row(1), c.shown) << "writer " << w;
      EXPECT_EQ(screen.CellAttr(1, 1), attrs[w]) << "writer " << w;
      EXPECT_TRUE(screen.exact) << "writer " << w;
      // The writers' own sequences alone: each ESC the start of a colour
      // or a cursor move.
      const std::string& out = Fake().output;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(out[i]);
        if (byte == 0x1B) {
          EXPECT_EQ(out[i + 1], '[') << "writer " << w << ": " << c.outside;
          const std::size_t end = out.find_first_of("mH", i);
          EXPECT_EQ(out.find_first_not_of("0123456789;", i + 2), end) << "writer " << w << ": " << c.outside;
        } else {
          EXPECT_GE(byte, 0x20) << "writer " << w << ": " << c.outside;
        }
      }
      std::string shown = ShownText(out);
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, c.shown) << "writer " << w;
    }
    EXPECT_EQ(ShownWidth(AsPipeText(c.outside)), c.shown.size());
  }
}

TEST(Repeat, RepeatsACharacterOrAPiece) {
  EXPECT_EQ(Repeat('\xC4', 3), "\xC4\xC4\xC4");
  EXPECT_EQ(Repeat("=-", 3), "=-=-=-");
  EXPECT_EQ(Repeat('x', 0), "");
  EXPECT_EQ(Repeat("", 5), "");
}

}  // namespace

namespace {

// Any text, of bars, digits, letters, sequences and CP437 bytes: padded to
// a width it takes exactly that many columns, and it keeps every code and
// sequence it had, in order.
TEST(Padding, AnyTextTakesExactlyItsWidthAndKeepsItsCodes) {
  const std::string_view pieces[] = {"|", "1", "4", "#", "C", "L", "R", "a", "\x1b[1;33m", "\x1b", "[",
                                     "m", "\xDB", "\r", "|07", "|#1E", " ", "\x1b]0;t\a"};
  unsigned seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (unsigned n = next() % 30; n > 0; --n) text += pieces[next() % std::size(pieces)];
    const std::size_t width = next() % 40;
    for (auto pad : {PadRight, PadLeft, PadCenter}) {
      const std::string padded = pad(text, width, '.');
      ASSERT_EQ(ShownWidth(padded), width) << '"' << text << "\" in " << width;
    }
    // What FitWidth keeps: the text's codes and sequences, and its first
    // shown bytes; PadRight adds fill only.
    const std::string fit = FitWidth(text, width);
    ASSERT_EQ(ShownWidth(fit), std::min(ShownWidth(text), width)) << '"' << text << '"';
    ASSERT_EQ(PadRight(text, width, '.'), fit + std::string(width - ShownWidth(fit), '.'));
    // A text that fits is kept whole, but for a sequence it ends in the
    // middle of.
    if (ShownWidth(text) <= width) {
      ASSERT_TRUE(text.starts_with(fit)) << '"' << text << '"';
      ASSERT_EQ(text.size() == fit.size() || text[fit.size()] == '\x1b', true) << '"' << text << '"';
    }
  }
}

// A raw writer's text (outside text as AsText gives it, for StatusWrite) is
// measured and padded as that writer shows it: a pipe code in an alias is
// three columns there, and the padded row fills its columns exactly.
TEST(RawWidth, CountsTheColumnsTheRawWritersShow) {
  for (const char* alias : {"bob", "|14bob", "||bob|", "b\x1b[2Jo|CLb", "|#1Ebob"}) {
    UseFakePlatform();
    Session.emulation = 1;
    const std::string shown = AsText(alias);
    const std::string row = PadRawRight(" " + shown, 20);
    StatusWrite(1, 1, row, 0x1F);
    EXPECT_EQ(Fake().Screen().Row(1).size(), RawWidth(" " + shown)) << alias;
    EXPECT_EQ(RawWidth(row), 20u) << alias;
    EXPECT_EQ(Fake().Screen().CellAttr(1, 20), 0x1F) << alias;
    EXPECT_EQ(Fake().Screen().CellAttr(1, 21), 0x07) << alias;
    EXPECT_EQ(RawWidth(PadRawLeft(shown, 8)), 8u) << alias;
    EXPECT_EQ(RawWidth(PadRawCenter(shown, 9)), 9u) << alias;
    EXPECT_EQ(RawWidth(FitRawWidth(shown, 3)), std::min<std::size_t>(3, RawWidth(shown))) << alias;
  }
}

}  // namespace
