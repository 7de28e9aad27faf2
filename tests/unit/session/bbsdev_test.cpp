// BBSDEV.DRP: the format's own example and its line ends, every form the
// format calls invalid (refused with the line named), the communications
// types, the logoff time against the clock, and what the session does with
// what the file states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <doorkit/console.h>
#include <doorkit/dropfile.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// The format's own example, line by line.
std::vector<std::string> Example() {
  return {"1.0",          "socket",         "5",           "Example User", "550e8400-e29b-41d4-a716-446655440000",
          "80",           "25",             "Y",           "N",            "1.332",
          "2026-08-29T20:00:00Z", "IBM437", "en-US",       "Synchronet 3.21", "Example Board",
          "Example Sysop", "90",            "1",           "Y"};
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A fresh kit on 29 August 2026 at 19:30 (UTC), the file in place.
void WithFile(const std::string& contents) {
  // The fresh kit comes first, so that the clock and the file are set on it and nothing of an
  // earlier case stays. At 19:30 the example's logoff at 20:00 is 30 minutes away.
  UseFakePlatform();
  Fake().SetDate(2026, 8, 29);
  Fake().SetTimeOfDay(19, 30, 0);
  Fake().memoryFiles["/bbs/node1/BBSDEV.DRP"] = contents;
}

OpenResult Read(const std::string& contents) {
  WithFile(contents);
  return ReadBbsDevDrp("/bbs/node1/BBSDEV.DRP");
}

// Counts lines from 1, as the error messages do; line must be 1 to 19, or the index falls outside
// the vector.
std::vector<std::string> With(int line, const std::string& text) {
  std::vector<std::string> lines = Example();
  lines[static_cast<std::size_t>(line - 1)] = text;
  return lines;
}

TEST(BbsDev, ReadsTheFormatsOwnExampleIntoTheSession) {
  ASSERT_EQ(Read(Joined(Example())), dropFileOpened) << Fake().errorOutput;
  EXPECT_EQ(Session.commType, 2);
  EXPECT_EQ(Session.commHandle, 5);
  EXPECT_FALSE(Session.localMode);
  EXPECT_EQ(Session.aliasName, "Example User");
  // The file has one name for the caller, and it fills both fields.
  EXPECT_EQ(Session.realName, "Example User");
  EXPECT_EQ(Session.callerKey, "550e8400-e29b-41d4-a716-446655440000");
  EXPECT_EQ(Session.screenWidth, 80);
  EXPECT_EQ(Session.screenLines, 25);
  EXPECT_EQ(Session.emulation, 1);
  EXPECT_FALSE(Session.rip);
  EXPECT_EQ(Session.ctermVersion, "1.332");
  EXPECT_EQ(Session.logoffTime, 1788033600);  // 2026-08-29 20:00:00 UTC
  EXPECT_EQ(Session.minutesLeft, 30);
  EXPECT_EQ(Session.charset, "IBM437");
  EXPECT_EQ(Session.language, "en-US");
  EXPECT_EQ(Session.bbsName, "Synchronet 3.21");
  EXPECT_EQ(Session.boardName, "Example Board");
  EXPECT_EQ(Session.sysopName, "Example Sysop");
  EXPECT_EQ(Session.securityLevel, 90);
  EXPECT_EQ(Session.accessLevel, "90");
  EXPECT_EQ(Session.node, 1);
  EXPECT_TRUE(Session.lastFlag);
  EXPECT_EQ(Fake().errorOutput, "");
}

TEST(BbsDev, TakesWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<std::string> later = Example();
  later[0] = "1.7";
  later.push_back("a line of version 1.7");
  std::vector<std::string> longer = Example();
  longer.push_back("a line past the 19th");
  const std::string noLastEnd = Joined(Example()).substr(0, Joined(Example()).size() - 2);
  const Case cases[] = {
      {"LF line ends", Joined(Example(), "\n")},
      {"a last line without its line end", noLastEnd},
      {"a 1.0 file with a line past the 19th", Joined(longer)},
      {"a later minor version, its lines ignored", Joined(later)},
      {"no CTerm version, no logoff", Joined(With(10, ""))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), dropFileOpened) << c.name << ": " << Fake().errorOutput;
    EXPECT_EQ(Session.aliasName, "Example User") << c.name;
    EXPECT_TRUE(Session.lastFlag) << c.name;
  }
}

// Refused with the line named, never guessed around; the fields stored
// before the line stay, the later ones are as they were.
TEST(BbsDev, RefusesWhatTheFormatCallsInvalidNamingTheLine) {
  struct Case {
    const char* name;
    std::string file;
    // The line the message must name, counted from 1; for a missing line, the number it would have
    // had.
    int line;
  };
  std::vector<std::string> short18 = Example();
  short18.pop_back();
  const Case cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" + Joined(Example()), 1},
      {"a bare CR", Joined(With(4, "Example\rUser")), 4},
      {"a CR ending the file", Joined(Example()).substr(0, Joined(Example()).size() - 1), 19},
      {"invalid UTF-8", Joined(With(4, "Caf\xC3(")), 4},
      {"an overlong form", Joined(With(4, "\xC0\xAF")), 4},
      {"a missing line", Joined(short18), 19},
      {"an empty alias", Joined(With(4, "")), 4},
      {"an empty key", Joined(With(5, "")), 5},
      {"a width of 0", Joined(With(6, "0")), 6},
      {"a height past 65535", Joined(With(7, "65536")), 7},
      {"a lowercase y", Joined(With(8, "y")), 8},
      {"a logoff time with an offset", Joined(With(11, "2026-08-29T22:00:00+02:00")), 11},
      {"a logoff time of another layout", Joined(With(11, "2026-08-29 20:00:00Z")), 11},
      {"a logoff time past", Joined(With(11, "2026-08-29T19:00:00Z")), 11},
      {"an unknown communications type", Joined(With(2, "telnet")), 2},
      {"a hardware communications type", Joined(With(2, "serial")), 2},
      {"a parameter where none is allowed", Joined(With(2, "stdio")), 3},
      {"no descriptor for a socket", Joined(With(3, "")), 3},
      {"another major version", Joined(With(1, "2.0")), 1},
      {"no version", Joined(With(1, "one")), 1},
      {"an empty character set", Joined(With(12, "")), 12},
      {"an empty board name", Joined(With(15, "")), 15},
      {"an access level of another word", Joined(With(17, "admin")), 17},
      {"a negative node", Joined(With(18, "-1")), 18},
      {"an empty file", "", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.file), dropFileReadError) << c.name;
    const std::string named = "/bbs/node1/BBSDEV.DRP line " + std::to_string(c.line) + " ";
    EXPECT_NE(Fake().errorOutput.find(named), std::string::npos) << c.name << ": " << Fake().errorOutput;
    // The rest of the record is untouched from the line on.
    if (c.line <= 8) {
      EXPECT_EQ(Session.emulation, 0) << c.name;
    }
    if (c.line > 4) {
      EXPECT_EQ(Session.aliasName, "Example User") << c.name;
    }
  }
}

TEST(BbsDev, TellsEachCommunicationsType) {
  struct Case {
    const char* type;
    const char* parameter;
    int commType;
    int handle;
    bool local;
  };
  // Local and stdio share type 0 and handle 0; localMode alone tells them apart. Descriptor 0 is
  // allowed for a socket, so it must not be taken for a missing parameter.
  const Case cases[] = {
      {"local", "", 0, 0, true},
      {"stdio", "", 0, 0, false},
      {"socket", "0", 2, 0, false},
      {"socket", "17", 2, 17, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Example();
    lines[1] = c.type;
    lines[2] = c.parameter;
    ASSERT_EQ(Read(Joined(lines)), dropFileOpened) << c.type << " " << Fake().errorOutput;
    EXPECT_EQ(Session.commType, c.commType) << c.type;
    EXPECT_EQ(Session.commHandle, c.handle) << c.type;
    EXPECT_EQ(Session.localMode, c.local) << c.type;
  }
}

// The session's time ends as the minute of the logoff begins, by the clock
// table's time; no logoff time is a session without end.
TEST(BbsDev, TheLogoffTimeIsTheEndOfTheSession) {
  struct Case {
    const char* name;
    std::string logoff;
    int minutes;
  };
  const Case cases[] = {
      {"30 minutes ahead", "2026-08-29T20:00:00Z", 30},
      {"a day ahead", "2026-08-30T19:30:00Z", 1440},
      {"none", "", unlimitedMinutes},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = With(11, c.logoff);
    lines[1] = "stdio";
    lines[2] = "";
    WithFile(Joined(lines));
    ASSERT_EQ(OpenSession("/bbs/node1/BBSDEV.DRP"), dropFileOpened) << c.name << ": " << Fake().errorOutput;
    EXPECT_EQ(Session.minutesLeft, c.minutes) << c.name;
    EXPECT_EQ(MinutesLeft(), c.minutes) << c.name;
  }
  // 30 minutes ahead: one minute is left at 19:59, none at 20:00.
  std::vector<std::string> lines = Example();
  lines[1] = "stdio";
  lines[2] = "";
  WithFile(Joined(lines));
  ASSERT_EQ(OpenSession("/bbs/node1/BBSDEV.DRP"), dropFileOpened);
  // 29 minutes are 1,740 seconds, or 1.74 trillion nanoseconds, past what 32 bits hold; LL makes
  // the whole product 64-bit.
  Fake().monotonicNs += 29LL * 60 * 1'000'000'000;
  EXPECT_EQ(MinutesLeft(), 1);
  Fake().monotonicNs += 60LL * 1'000'000'000;
  EXPECT_EQ(MinutesLeft(), 0);
}

// What the file states is acted on: the character set (no probe needed),
// the window size where the link tells none, the terminal.
TEST(BbsDev, TheSessionActsOnWhatTheFileStates) {
  struct Case {
    const char* charset;
    bool utf8;
    std::string shownBox;  // what RawWrite("\xC9") sends an ANSI caller
  };
  // 0xC9 is CP437's double-line corner: a UTF-8 caller gets it encoded, a CP437 caller the byte
  // itself, and the other two, whose sets have no such character, a plus sign. The name cp437
  // counts as IBM437.
  const Case cases[] = {
      {"UTF-8", true, "╔"},
      {"IBM437", false, "\xC9"},
      {"cp437", false, "\xC9"},
      {"ISO-8859-1", false, "+"},
      {"US-ASCII", false, "+"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Example();
    lines[1] = "stdio";
    lines[2] = "";
    // Not the example's 80 by 25, so that the size checks below show the file's changed lines were
    // used.
    lines[5] = "132";
    lines[6] = "50";
    lines[11] = c.charset;
    WithFile(Joined(lines));
    // Must follow WithFile, whose fresh kit would undo it. With no size from the link, the file's
    // width and height are used.
    Fake().sizeKnown = false;
    ASSERT_EQ(OpenSession("/bbs/node1/BBSDEV.DRP"), dropFileOpened) << c.charset << Fake().errorOutput;
    EXPECT_EQ(ConsoleUtf8(), c.utf8) << c.charset;
    EXPECT_TRUE(ConsoleUtf8Decided()) << c.charset;
    EXPECT_EQ(ConsoleScreenWidth(), 132) << c.charset;
    EXPECT_EQ(ConsoleScreenHeight(), 50) << c.charset;
    EXPECT_TRUE(ConsoleWindowKnown()) << c.charset;
    EXPECT_EQ(ConsoleTerminal().kind, CallerTerminal::Kind::cterm) << c.charset;
    EXPECT_EQ(ConsoleTerminal().minor, 332) << c.charset;
    // Drops what the opening sent, so that only the corner is compared.
    Fake().ClearOutput();
    RawWrite("\xC9");
    EXPECT_EQ(Fake().output, c.shownBox) << c.charset;
  }
  // A link that tells the window size is followed, whatever the file says.
  std::vector<std::string> lines = With(6, "132");
  lines[1] = "stdio";
  lines[2] = "";
  WithFile(Joined(lines));
  Fake().memoryFiles["/bbs/node1/bbsdev.drp"] = Joined(lines);  // named in any case
  ASSERT_EQ(OpenSession("/bbs/node1/bbsdev.drp"), dropFileOpened);
  // The file says 132, but this time sizeKnown is left as the fresh kit has it, and the link's 80
  // wins.
  EXPECT_EQ(ConsoleScreenWidth(), 80);
}

// UTF-8 caller text is kept as every caller text is: one CP437 byte a
// character, '?' for one CP437 lacks.
TEST(BbsDev, KeepsCallerTextAsCp437) {
  std::vector<std::string> lines = With(4, "Zoë €uro");
  lines[13] = "ENiGMA½ BBS 0.3";
  ASSERT_EQ(Read(Joined(lines)), dropFileOpened);
  // The ë becomes the one byte 0x89, and the euro sign, which CP437 lacks, a question mark: 11
  // bytes of UTF-8 are kept as 8.
  EXPECT_EQ(Session.aliasName, "Zo\x89 ?uro");
  EXPECT_EQ(Session.bbsName, "ENiGMA\xAB BBS 0.3");
}

TEST(BbsDev, TheEnvironmentNamesTheFileForADoorWithoutOne) {
  UseFakePlatform();
  // A value left in the environment of the test run could make the first call find a file.
  unsetenv("BBSDEV_DRP");
  EXPECT_EQ(OpenSessionFromEnvironment(), dropFileNotFound);
  std::vector<std::string> lines = Example();
  lines[1] = "stdio";
  lines[2] = "";
  WithFile(Joined(lines));
  // WithFile starts a fresh kit, so the file at the other path has to be added after it.
  Fake().memoryFiles["/run/board/drop-7"] = Joined(lines);
  setenv("BBSDEV_DRP", "/run/board/drop-7", 1);
  EXPECT_EQ(OpenSessionFromEnvironment(), dropFileOpened) << Fake().errorOutput;
  // The variable belongs to the process and would otherwise reach later tests; Session keeps what
  // was read.
  unsetenv("BBSDEV_DRP");
  EXPECT_EQ(Session.aliasName, "Example User");
  EXPECT_EQ(MinutesLeft(), 30);
}

}  // namespace
