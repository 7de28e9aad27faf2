// StrToInt, UpperString and the line reader that every drop file goes
// through.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <doorkit/dropfile.h>
#include <doorkit/testing.h>
#include "temp_dir.h"
#include <doorkit/textfile.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The text is a std::string and not a C string because one row carries a NUL between its digits,
// which must make it no number instead of ending it early.
struct NumberCase {
  std::string text;
  std::int32_t value;
};

// Blanks and tabs may lead, then one sign, then $ for hexadecimal or % for binary; anything left
// over after the digits spoils the whole text. Hexadecimal and binary fill 32 bits and are read as
// signed, so $FFFFFFFF is -1, while $100000000 needs a 33rd bit and gives 0. Decimals out of range
// give 0 too, not the nearest limit. A caller therefore cannot tell a true "0" from a bad text by
// the result.
TEST(StrToInt, ReadsTheNumbersItShouldAndGivesZeroForTheRest) {
  const NumberCase cases[] = {
      {"42", 42},
      {"  42", 42},
      {"\t 7", 7},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"-0", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"%101", 5},
      {"-$1", -1},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},
      {"%" + std::string(32, '1'), -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"000000000000000000002147483647", 2147483647},
      // Not numbers:
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"%", 0},
      {"-$", 0},
      {"42a", 0},
      {"4 2", 0},
      {"42 ", 0},
      {"42\t", 0},
      {"42\r", 0},
      {"1e3", 0},
      {"4.2", 0},
      {"0x1F", 0},
      {"--4", 0},
      {"+-4", 0},
      {"$-1", 0},
      {"$G", 0},
      {"%2", 0},
      {"12A", 0},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"$100000000", 0},
      {"%1" + std::string(32, '0'), 0},
      {std::string("4\0" "2", 3), 0},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(StrToInt, LooksAtNoMoreThan255Bytes) {
  // 255 blanks and then a digit: the digit lies beyond the text.
  EXPECT_EQ(StrToInt(std::string(255, ' ') + "5"), 0);
  // With 254 blanks the digit is the 255th byte, the last one looked at.
  EXPECT_EQ(StrToInt(std::string(254, ' ') + "5"), 5);
}

TEST(UpperString, ChangesOnlyTheSmallAsciiLetters) {
  EXPECT_EQ(UpperString("/bbs/Door32.sys"), "/BBS/DOOR32.SYS");
  // The backquote and '{' sit right beside 'a' and 'z', and the two high bytes are letters in some
  // character sets; all must stay as they are.
  EXPECT_EQ(UpperString("\xe4\xfc{|}~`@[ 09"), "\xe4\xfc{|}~`@[ 09");
  // The result is cut to 255 bytes, so a longer path does not come back whole.
  EXPECT_EQ(UpperString(std::string(300, 'a')).size(), 255u);
}

// ---- The line reader ----

std::vector<std::string> ReadLines(const std::string& content, int count,
                                   std::size_t maxLength = 255) {
  TempDir dir;
  TextFile file;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
  // functions.
  EXPECT_TRUE(OpenTextFile(file, dir.Write("lines", content)));
  std::vector<std::string> lines;
  // The count comes from the caller instead of an end-of-file check, so a test can read past the
  // end and see the empty lines given there.
  for (int i = 0; i < count; ++i)
    lines.emplace_back(std::string_view(ReadTextLine(file, maxLength)));
  // A true result also says that no read error came up along the way, as the lines alone would not
  // show it.
  EXPECT_TRUE(CloseTextFile(file));
  return lines;
}

// The number of expected lines also sets how many reads are made; an empty one at the end of a row
// is a read past the end of the file.
struct LineCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST(LineReader, EndsLinesAtLfCrAndCrLf) {
  using L = std::vector<std::string>;
  // Only CR followed by LF counts as a pair. In "a\r\r\nb" the first CR ends "a" and the pair ends
  // an empty line; in "a\n\rb" the LF and the CR each end a line of their own.
  const LineCase cases[] = {
      {"LF", "a\nb\n", L{"a", "b", "", ""}},
      {"CR", "a\rb\r", L{"a", "b", "", ""}},
      {"CR LF", "a\r\nb\r\n", L{"a", "b", "", ""}},
      {"a lone CR at the end", "a\r", L{"a", "", ""}},
      {"CR before CR LF", "a\r\r\nb", L{"a", "", "b", ""}},
      {"LF before CR", "a\n\rb", L{"a", "", "b", ""}},
      {"LF LF", "\n\nc", L{"", "", "c", ""}},
      {"no line end", "abc", L{"abc", ""}},
      {"empty file", "", L{"", "", ""}},
      {"blanks kept", "  x \t\n", L{"  x \t", ""}},
      {"NUL and high bytes kept", std::string("a\0\xff\n", 4), L{std::string("a\0\xff", 3), ""}},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(ReadLines(c.content, static_cast<int>(c.lines.size())), c.lines) << c.name;
}

TEST(LineReader, KeepsTheFirstBytesOfALongLineAndSkipsTheRest) {
  std::string content = std::string(300, 'x') + "\nnext\n" + std::string(40, 'y') + "\r\nlast";
  // The 45 bytes over the limit are passed over up to the line end; were they kept, the second
  // read would return them in place of "next".
  EXPECT_EQ(ReadLines(content, 4),
            (std::vector<std::string>{std::string(255, 'x'), "next", std::string(40, 'y'), "last"}));
  // The smaller limit now cuts the 40 'y' as well, which came whole under the default of 255.
  EXPECT_EQ(ReadLines(content, 3, 30),
            (std::vector<std::string>{std::string(30, 'x'), "next", std::string(30, 'y')}));
}

TEST(LineReader, ReadsLineEndsSplitAcrossItsBlocks) {
  // CR as the last byte of one block and LF as the first of the next are one
  // line end; a line that runs across blocks is whole.
  std::string first(TextFile::bufferSize - 1, 'a');
  // The 'a' run and the CR fill the first block exactly, so the LF opens the second. The 'b' run
  // is a full block long but starts 8 bytes into one, so it must cross a boundary.
  std::string content = first + "\r\nsecond\n" + std::string(TextFile::bufferSize, 'b') + "\nend";
  auto lines = ReadLines(content, 4, 255);
  EXPECT_EQ(lines[0], std::string(255, 'a'));
  // An LF taken for a line end of its own would put an empty line here.
  EXPECT_EQ(lines[1], "second");
  EXPECT_EQ(lines[2], std::string(255, 'b'));
  EXPECT_EQ(lines[3], "end");
}

TEST(LineReader, KeepsTheFirstBytesOfAMegabyteLineAndReadsTheNextLine) {
  // 1,048,576 bytes without a line end: a single read has to skip through all of them yet keep
  // only the first 255.
  std::string content(1 << 20, 'z');
  content += "\nafter";
  auto lines = ReadLines(content, 2);
  EXPECT_EQ(lines[0], std::string(255, 'z'));
  EXPECT_EQ(lines[1], "after");
}

TEST(LineReader, AfterAReadErrorEveryLineIsEmptyAndTheCloseTellsIt) {
  UseFakePlatform();
  TempDir dir;
  std::string path = dir.Write("broken", "one\ntwo\nthree\n");
  Fake().faults[path].readErrorAfter = 4;  // "one\n" arrives, then EIO
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, path));
  EXPECT_EQ(ReadTextLine(file), "one");
  // A failed read looks just like the end of the file to whoever reads lines; only the result of
  // the close tells them apart.
  EXPECT_EQ(ReadTextLine(file), "");
  EXPECT_EQ(ReadTextLine(file), "");
  EXPECT_FALSE(CloseTextFile(file));
  // The error code can still be asked for after the close.
  EXPECT_EQ(file.Error(), 5);
}

TEST(LineReader, AFailedCloseIsAnError) {
  UseFakePlatform();
  TempDir dir;
  std::string path = dir.Write("f", "x\n");
  // Here every read works and only the close fails, which must be enough to make CloseTextFile
  // return false.
  Fake().faults[path].closeError = 5;
  TextFile file;
  ASSERT_TRUE(OpenTextFile(file, path));
  EXPECT_EQ(ReadTextLine(file), "x");
  EXPECT_FALSE(CloseTextFile(file));
}

TEST(LineReader, CannotOpenWhatIsMissingADirectoryOrANameWithANul) {
  TempDir dir;
  TextFile file;
  EXPECT_FALSE(OpenTextFile(file, dir.Path("missing")));
  // Ask for the code before the next open, which reports its own result through the same object.
  EXPECT_EQ(IoErrorCode(file.Error(), true), ioFileNotFound);
  // POSIX lets a directory be opened for reading and fails only at the first read, so a plain open
  // would not be enough to refuse it.
  EXPECT_FALSE(OpenTextFile(file, dir.MakeDir("folder")));
  EXPECT_EQ(IoErrorCode(file.Error(), true), ioAccessDenied);
  // This file exists so that a path cut at its NUL would find "a" and open it; the refusal below
  // then proves that the whole name was looked at.
  dir.Write("a", "x");
  EXPECT_FALSE(OpenTextFile(file, dir.Path(std::string("a\0b", 3))));
}

}  // namespace
