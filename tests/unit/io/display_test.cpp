// DisplayFile, FileExists and the page prompt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/display.h>
#include <doorkit/testing.h>
#include <doorkit/input.h>
#include <doorkit/session.h>
#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The tests put files in a temporary directory, show them with DisplayFile and compare the exact
// bytes that reach the fake platform. The Display fixture sets up a new fake platform, a running
// session clock and the temporary directory as the current one, so files go by short names. Keys
// queued on the fake answer the page prompt, or a hook in Session stands in for it. Results are
// read from the output, Session.lineCount and Session.displayFailed. FileExists, PagePrompt and
// ScreenLinesFromWindow are also called directly.
std::string NumberedLines(int count, const std::string& end = "\r\n") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// The search goes on one byte after each match, so overlapping matches would count too; the prompt
// cannot overlap itself.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class Display : public testing::Test {
 protected:
  void SetUp() override {
    UseFakePlatform();
    Fake().SetTimeOfDay(10, 0, 0);
    StartSessionClock(60);
    chdir(dir.path.c_str());
  }
  // Runs before the fixture's members are destroyed, so the process has left the directory by the
  // time `dir` goes.
  void TearDown() override { chdir("/"); }

  TempDir dir;
};

const std::string prompt = "-More- (Y)es, (N)o, (C)ontinuous? ";
// Each step backs up, writes a blank and backs up again. There are 35 steps for a prompt of 34
// characters; the last one starts in column 1 and ends there.
const std::string erase = [] {
  std::string s;
  for (int i = 0; i < 35; ++i) s += "\b \b";
  return s;
}();

// Lines `from` to `to` as NumberedLines writes them.
std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(Display, TheAnswerAtThePromptDecidesWhatFollows) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // one a second
    int prompts;
    std::string shown;
    int lineCount;
  };
  const Case cases[] = {
      {"Enter at each prompt: a prompt after the 23rd and the 46th line", {"\r", "\r"}, 2,
       Lines(1, 23) + prompt + erase + Lines(24, 46) + prompt + erase + Lines(47, 50), 5},
      {"Continuous: the rest without a prompt", {"c"}, 1, Lines(1, 23) + prompt + erase + Lines(24, 50), 1},
      {"No: nothing more", {"N"}, 1, Lines(1, 23) + prompt + erase, 24},
  };
  for (const Case& c : cases) {
    // Called again for each case, so that output, typed keys and the line count of the case before
    // do not carry over.
    SetUp();
    dir.Write("fifty.asc", NumberedLines(50));
    for (std::size_t i = 0; i < c.answers.size(); ++i) Fake().TypeAt(static_cast<double>(i), c.answers[i]);
    DisplayFile("fifty", true);
    EXPECT_EQ(Count(Fake().output, prompt), c.prompts) << c.name;
    EXPECT_EQ(Fake().output, c.shown) << c.name;
    EXPECT_EQ(Session.lineCount, c.lineCount) << c.name;
    EXPECT_FALSE(Session.displayFailed) << c.name;
  }
}

TEST_F(Display, WithoutPagingNoPromptComes) {
  dir.Write("fifty.asc", NumberedLines(50));
  DisplayFile("fifty", false);
  EXPECT_EQ(Fake().output, NumberedLines(50));
  EXPECT_EQ(Session.lineCount, 1);
}

TEST_F(Display, ShortPagesPromptAfterEveryLineEnd) {
  dir.Write("three.asc", NumberedLines(3));
  // The hook's lambda captures nothing, so a counter it shares with the test has to be static.
  static int prompts;
  Session.onPagePrompt = [] {
    ++prompts;
    return std::uint8_t{1};
  };
  for (int lines : {0, 1, 2}) {
    prompts = 0;
    Session.screenLines = static_cast<std::uint8_t>(lines);
    DisplayFile("three", true);
    EXPECT_EQ(prompts, 3) << lines;
  }
  prompts = 0;
  Session.screenLines = 3;
  DisplayFile("three", true);
  EXPECT_EQ(prompts, 1);
}

TEST_F(Display, ADoorsOwnPromptIsCalledAndAnyOtherChoiceGoesOn) {
  dir.Write("fifty.asc", NumberedLines(50));
  static int calls;
  static std::uint8_t answer;
  Session.onPagePrompt = [] {
    ++calls;
    return answer;
  };
  // 2 and 3 are left out because they mean "no" and "continuous"; these four all go on and start
  // the count again.
  for (std::uint8_t choice : {0, 1, 4, 255}) {
    calls = 0;
    answer = choice;
    Fake().ClearOutput();
    DisplayFile("fifty", true);
    EXPECT_EQ(calls, 2) << int(choice);
    EXPECT_EQ(Fake().output, NumberedLines(50)) << int(choice);
    EXPECT_EQ(Session.lineCount, 5) << int(choice);
  }
}

TEST_F(Display, APromptOnTheLastLineEndStillComes) {
  dir.Write("page.asc", NumberedLines(23));
  Fake().Type("\r");
  DisplayFile("page", true);
  // The line end itself brings the prompt, even though nothing is left to show after it.
  EXPECT_TRUE(Fake().output.ends_with("line 23\r\n" + prompt + erase));
}

TEST_F(Display, OnlyLfCountsAsALineEnd) {
  dir.Write("cr.asc", NumberedLines(50, "\r"));
  DisplayFile("cr", true);
  EXPECT_EQ(Count(Fake().output, prompt), 0);
  EXPECT_EQ(Session.lineCount, 1);
}

TEST_F(Display, ChoosesTheExtensionByTerminalAndByWhatExists) {
  dir.Write("both.ans", "ANSI");
  dir.Write("both.asc", "PLAIN");
  dir.Write("plain.asc", "ONLY PLAIN");
  struct Case {
    int emulation;
    const char* name;
    std::string shown;
  };
  // Emulation 1 tries .ans first and falls back to .asc; 0 and 2 take .asc. A name that already
  // has an extension is used as it stands, whatever the terminal.
  const Case cases[] = {
      {1, "both", "ANSI"},   {0, "both", "PLAIN"},        {2, "both", "PLAIN"},
      {1, "plain", "ONLY PLAIN"}, {1, "both.asc", "PLAIN"}, {0, "both.ans", "ANSI"},
  };
  for (const Case& c : cases) {
    Fake().ClearOutput();
    Session.emulation = static_cast<std::uint8_t>(c.emulation);
    DisplayFile(c.name, true);
    EXPECT_EQ(Fake().output, c.shown) << c.name << " " << c.emulation;
    EXPECT_FALSE(Session.displayFailed);
  }
}

TEST_F(Display, ADotInADirectoryNameMeansNoExtensionIsAdded) {
  dir.Write("art.asc", "with extension");
  dir.Write("art", "as named");
  dir.Write("dir.d/art.asc", "in the directory");
  // The dot is looked for in the whole path, not just its last part. "./art" therefore opens "art"
  // although art.asc exists, and "dir.d/art" finds nothing although dir.d/art.asc is there.
  DisplayFile("./art", false);
  EXPECT_EQ(Fake().TakeOutput(), "as named");
  DisplayFile("dir.d/art", false);
  EXPECT_TRUE(Session.displayFailed);
  EXPECT_EQ(Fake().TakeOutput(), "");
}

TEST_F(Display, NothingToShowSetsDisplayFailed) {
  Session.emulation = 1;
  // Any value but 1 will do: it shows that the count is reset even when no file is found.
  Session.lineCount = 9;
  DisplayFile("missing", true);
  EXPECT_TRUE(Session.displayFailed);
  EXPECT_EQ(Fake().output, "");
  EXPECT_EQ(Session.lineCount, 1);
  dir.Write("empty.asc", "");
  DisplayFile("empty", true);
  // An empty file counts as shown, and the call also clears the flag left by the missing one.
  EXPECT_FALSE(Session.displayFailed);
  EXPECT_EQ(Fake().output, "");
  dir.MakeDir("folder.asc");
  DisplayFile("folder", true);
  EXPECT_TRUE(Session.displayFailed);
}

TEST_F(Display, AnUnreadableAnsFileIsNotReplacedByTheAscFile) {
  dir.Write("locked.ans", "secret");
  dir.Write("locked.asc", "plain");
  // An injected fault also refuses root, whom file permissions would not stop.
  Fake().faults["locked.ans"].openError = EACCES;
  Session.emulation = 1;
  // The fallback to .asc is for a missing .ans file only; one that exists but cannot be opened
  // ends the attempt.
  DisplayFile("locked", true);
  EXPECT_TRUE(Session.displayFailed);
  EXPECT_EQ(Fake().output, "");
}

TEST_F(Display, WritesEveryByteAsItIsByItself) {
  std::string bytes = "|14 pipe\x1a sub\x1b[1;31mred\r\n\xdb\xb1 art\x00 end";
  // A string made from a literal stops at its first NUL, so a zero byte has to be added
  // separately.
  bytes += std::string(1, '\0');
  dir.Write("raw.asc", bytes);
  DisplayFile("raw", false);
  EXPECT_EQ(Fake().output, bytes);
  // One console write for each byte, not one for the whole file.
  EXPECT_EQ(Fake().writes.size(), bytes.size());
  // The file's ESC[1;31m is bright red: 4 for red plus 8 for bright.
  EXPECT_EQ(ConsoleAttr, 12);  // the file's colours stay in force
}

TEST_F(Display, AReadErrorStopsWithARunTimeError) {
  // The run-time error ends the process, so it has to happen in a child.
  ChildResult child = RunInChild([this] {
    UseFakePlatform();
    chdir(dir.path.c_str());
    std::string path = dir.Write("broken.asc", NumberedLines(10));
    Fake().faults["broken.asc"].readErrorAfter = 14;
    DisplayFile("broken", false);
    // Reached only if DisplayFile returns, so a status of 100 also shows that it did not.
    std::exit(3);
  });
  EXPECT_EQ(child.status, 100);
  EXPECT_EQ(child.output, "line 1\r\nline 2\r\nRuntime error 100: read fault (broken.asc)\r\n");
}

TEST_F(Display, FileExistsFollowsItsRules) {
  dir.Write("file", "x");
  dir.MakeDir("folder");
  symlink("nowhere", dir.Path("dangling").c_str());
  symlink("file", dir.Path("link").c_str());
  dir.Write("a*b", "x");
  EXPECT_TRUE(FileExists("file"));
  EXPECT_TRUE(FileExists(dir.Path("file")));
  EXPECT_TRUE(FileExists("folder"));
  EXPECT_TRUE(FileExists("link"));
  // Links are followed, so one whose target is missing does not exist here.
  EXPECT_FALSE(FileExists("dangling"));
  EXPECT_FALSE(FileExists("missing"));
  EXPECT_FALSE(FileExists(""));
  // A bare name with a wildcard is refused even though a file of exactly that name is there; with
  // its directory in front, as below, the same file is found.
  EXPECT_FALSE(FileExists("a*b"));
  EXPECT_FALSE(FileExists("fil?"));
  EXPECT_TRUE(FileExists(dir.Path("a*b")));
}

// ---- The page prompt ----

TEST_F(Display, ThePromptAsksAndErasesItselfAndRestoresTheColours) {
  Session.emulation = 1;
  ConsoleAttr = 0x1E;  // yellow on blue
  ConsoleWrite("");
  Fake().ClearOutput();
  // The "x" is no choice: it is passed over without any output, and the "y" answers.
  Fake().Type("xy");
  EXPECT_EQ(PagePrompt(), 1);
  const std::string blue = "\x1b[44m";
  // Each colour change sends the foreground and then the blue background again. After the erasing,
  // the last pair brings back 0x1E, yellow on blue.
  EXPECT_EQ(Fake().output, "\x1b[1;31m" + blue + "-More- " + "\x1b[1;33m" + blue + "(" +
                               "\x1b[1;37m" + blue + "Y" + "\x1b[1;33m" + blue + ")es, (" +
                               "\x1b[1;37m" + blue + "N" + "\x1b[1;33m" + blue + ")o, (" +
                               "\x1b[1;37m" + blue + "C" + "\x1b[1;33m" + blue + ")ontinuous? " +
                               "\x1b[1;37m" + blue + erase + "\x1b[1;33m" + blue);
  EXPECT_EQ(ConsoleAttr, 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 1);
}

TEST_F(Display, ThePromptForAPlainTextCaller) {
  Fake().Type("n");
  EXPECT_EQ(PagePrompt(), 2);
  EXPECT_EQ(Fake().output, prompt + erase);
}

TEST_F(Display, ThePromptsChoices) {
  for (auto [key, choice] : {std::pair{"y", 1}, {"Y", 1}, {"\r", 1}, {"n", 2}, {"N", 2}, {"c", 3}, {"C", 3}}) {
    // Each key gets a new platform, and the session clock must then be set and started again.
    UseFakePlatform();
    Fake().SetTimeOfDay(10, 0, 0);
    StartSessionClock(60);
    Fake().Type(key);
    EXPECT_EQ(PagePrompt(), choice) << key;
  }
}

TEST_F(Display, ScreenLinesFromTheWindowWhereTheTerminalTellsIt) {
  struct Case {
    const char* name;
    bool known;
    int rows;
    bool taken;
    int screenLines;
  };
  const Case cases[] = {
      {"a 20-row window", true, 20, true, 20},
      {"a 50-row window", true, 50, true, 50},
      {"more rows than a page can count", true, 300, true, 255},
      {"a link that tells no size", false, 50, false, 25},
  };
  for (const Case& c : cases) {
    UseFakePlatform();
    Session.screenLines = 25;  // as a DOOR.SYS gave it
    Fake().sizeKnown = c.known;
    Fake().rows = c.rows;
    EXPECT_EQ(ScreenLinesFromWindow(), c.taken) << c.name;
    // screenLines is a byte, so 300 rows are held at 255; a plain cast would give 300 - 256 = 44.
    // Where the size is unknown, the fake's 50 rows are ignored and the 25 stays.
    EXPECT_EQ(Session.screenLines, c.screenLines) << c.name;
  }
}

}  // namespace
