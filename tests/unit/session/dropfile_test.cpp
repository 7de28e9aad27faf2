// The four drop-file readers and OpenSession's choice among them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <doorkit/dropfile.h>
#include <doorkit/testing.h>
#include <doorkit/session.h>
#include "session_fields.h"
#include "temp_dir.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Returns the bytes of a file under FIXTURE_DIR with its line ends as they are, thanks to binary
// mode. A fixture that cannot be opened gives an empty string and no error, so a wrong name shows
// up as wrong fields in the test that uses it.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Expects bare LF line ends. A text that already had CR LF would come out with CR CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The last line gets its line end too, and an empty vector gives an empty text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A file of `count` lines, each holding `fill`, with some lines replaced.
std::string LinesWith(int count, const std::string& fill,
                      const std::vector<std::pair<int, std::string>>& lines) {
  std::vector<std::string> all(static_cast<std::size_t>(count), fill);
  // Line numbers count from 1 and must lie within `count`. When a number occurs twice the later
  // pair wins, which TheFieldRulesOfEachFormat needs to put a case's lines over those of the
  // layout.
  for (const auto& [number, text] : lines) all[static_cast<std::size_t>(number - 1)] = text;
  return Lines(all);
}

class DropFiles : public testing::Test {
 protected:
  // The tests set faults and the clock through Fake(), so the fake platform has to be in place
  // before the test body runs.
  void SetUp() override { UseFakePlatform(); }

  // Reads `content` as the file `name` with `reader`, on a fresh record.
  OpenResult Read(OpenResult (*reader)(std::string_view), const std::string& name,
                  const std::string& content) {
    // Clears what an earlier read left, so a field the reader does not store shows its default and
    // not the value of the case before. Tests that need a preset record or a fault on the path
    // call the reader themselves.
    Session = DoorSession{};
    return reader(dir.Write(name, content));
  }

  // Googletest builds a new fixture object for each test, so the files of one test are not in the
  // way of the next.
  TempDir dir;
};

using Reader = OpenResult (*)(std::string_view);

// ---- Each format from a board, and its field rules ----

TEST_F(DropFiles, EachFormatFromABoardGivesEveryFieldWithLfAndWithCrLf) {
  struct Case {
    Reader reader;
    std::string file;
    std::string fixture;
    std::string fields;
  };
  // The fields are compared as one string, so a case also states what its format cannot supply:
  // bbsName is empty and userRecord is 0 for the three formats other than DOOR32.SYS. In the WWIV
  // DOOR32.SYS the 37 minutes stand as 60 * 37 = 2220.
  const Case cases[] = {
      {ReadDoor32Sys, "DOOR32.SYS", "DOOR32.SYS",
       "bbsName='Synchronet BBS 3.20' commType=0 commHandle=-1 baudRate=38400 localMode=1 "
       "userRecord=42 realName='Jane Caller' aliasName='jcaller' securityLevel=50 "
       "minutesLeft=60 emulation=1 screenLines=24 node=3"},
      // As WWIV writes it: line 9 is 60 times the minutes left (37 here).
      {ReadDoor32Sys, "DOOR32.SYS", "wwiv/DOOR32.SYS",
       "bbsName='WWIV 5.7.2.3456' commType=0 commHandle=7 baudRate=38400 localMode=1 "
       "userRecord=1 realName='Jane Caller' aliasName='JCALLER' securityLevel=30 "
       "minutesLeft=37 emulation=1 screenLines=24 node=1"},
      {ReadDoorSys, "door.sys", "door.sys",  // 52 lines
       "bbsName='' commType=0 commHandle=2 baudRate=38400 localMode=0 userRecord=0 "
       "realName='Jane Caller' aliasName='jcaller' securityLevel=50 minutesLeft=60 "
       "emulation=1 screenLines=25 node=3"},
      {ReadChainTxt, "chain.txt", "chain.txt",  // 30 lines, Synchronet's layout
       "bbsName='' commType=0 commHandle=2 baudRate=38400 localMode=0 userRecord=0 "
       "realName='JANE CALLER' aliasName='JCALLER' securityLevel=50 minutesLeft=60 "
       "emulation=1 screenLines=25 node=0"},
      // 37 lines, as WWIV writes it: the seconds left as "%8ld.00" on line 16.
      {ReadChainTxt, "chain.txt", "wwiv/chain.txt",
       "bbsName='' commType=0 commHandle=0 baudRate=0 localMode=1 userRecord=0 "
       "realName='Jane Caller' aliasName='JCALLER' securityLevel=30 minutesLeft=60 "
       "emulation=1 screenLines=25 node=0"},
      // Upper case; the speed line carries "BAUD,N,8,1" after the number, so
      // it reads as 0.
      {ReadDorinfo, "DORINFO1.DEF", "DORINFO1.DEF",
       "bbsName='' commType=0 commHandle=1 baudRate=0 localMode=0 userRecord=0 "
       "realName='JANE CALLER' aliasName='JANE CALLER' securityLevel=50 minutesLeft=60 "
       "emulation=1 screenLines=24 node=1"},
  };
  // Both rounds share one expected string, so a CR left at the end of a line would show up inside
  // the quotes of a name. The ASSERT stops at a file that did not open, as its fields would say
  // nothing about the parsing.
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.reader, c.file, Fixture(c.fixture)), dropFileOpened) << c.fixture;
    EXPECT_EQ(CallerFields(Session), c.fields) << c.fixture;
    ASSERT_EQ(Read(c.reader, c.file, WithCrLf(Fixture(c.fixture))), dropFileOpened) << c.fixture;
    EXPECT_EQ(CallerFields(Session), c.fields) << c.fixture << " with CR LF";
  }
}

// A file of each format with every line it uses filled, into which a case
// puts lines of its own.
struct Layout {
  Reader reader;
  const char* file;
  int lines;
  std::vector<std::pair<int, std::string>> filled;  // the other lines hold "1"
};
const Layout door32 = {ReadDoor32Sys, "door32.sys", 11,
                       {{1, "2"}, {2, "7"}, {3, "9600"}, {4, "BBS"}, {6, "Real"}, {7, "alias"},
                        {8, "10"}, {9, "30"}}};
const Layout doorSys = {ReadDoorSys, "DOOR.SYS", 52, {{1, "COM1:"}, {10, "Name"}, {20, "GR"}, {36, "alias"}}};
const Layout chainTxt = {ReadChainTxt, "CHAIN.TXT", 30, {}};
const Layout dorinfo = {ReadDorinfo, "DORINFO1.DEF", 13, {}};

TEST_F(DropFiles, TheFieldRulesOfEachFormat) {
  struct Case {
    // Refers to one of the layouts above, which outlive the table.
    const Layout& layout;
    std::vector<std::pair<int, std::string>> lines;
    // A space at the end closes the number: "commHandle=1 " cannot match a record that reads
    // commHandle=12.
    std::string expected;  // part of CallerFields
  };
  // In the DORINFO case these 20 letters, the blank and 9 letters of the last name make 30, the
  // longest name kept, so the last name is cut after its I.
  const std::string twenty(20, 'F');
  // Numbers wrap to the width of their field. In one byte, 256 gives comm type 0 and 300 gives 300
  // - 256 = 44 screen lines. In two bytes, -1 gives 65535 minutes, 70000 gives 70000 - 65536 =
  // 4464 and 65601 gives 65. Seconds are divided before they wrap, and the remainder is dropped
  // towards zero: 3599 / 60 = 59, and -90 / 60 = -1, which becomes 65535. A blank before a number
  // is accepted, while one after it makes the number 0.
  const Case cases[] = {
      // DOOR32.SYS
      {door32, {{1, "0"}}, "commType=0 "},
      {door32, {{1, "0"}}, "localMode=1 "},
      {door32, {{1, "2"}}, "localMode=0 "},
      {door32, {{1, "256"}}, "commType=0 "},
      {door32, {{1, "256"}}, "localMode=1 "},
      {door32, {{3, " 19200"}}, "baudRate=19200 "},
      {door32, {{3, "19200 "}}, "baudRate=0 "},
      {door32, {{6, std::string(40, 'R')}}, "realName='" + std::string(30, 'R') + "' aliasName='alias'"},
      {door32, {{9, "-1"}}, "minutesLeft=65535 "},
      {door32, {{9, "70000"}}, "minutesLeft=4464 "},
      // WWIV's line 9 is seconds; any other board's, minutes, whatever its name.
      {door32, {{4, "WWIV 5.8.0.3000"}, {9, "3600"}}, "minutesLeft=60 "},
      {door32, {{4, "WWIV"}, {9, "2220"}}, "minutesLeft=37 "},
      {door32, {{4, "WWIV 5.8.0.3000"}, {9, "59"}}, "minutesLeft=0 "},
      {door32, {{4, "WWIVille BBS"}, {9, "3600"}}, "minutesLeft=3600 "},
      {door32, {{4, "WWIV Castle"}, {9, "90"}}, "minutesLeft=90 "},
      {door32, {{4, "Mystic BBS 1.12"}, {9, "3600"}}, "minutesLeft=3600 "},
      {door32, {{10, "2"}}, "emulation=2 "},
      // DOOR.SYS
      {doorSys, {{1, "COM0:"}}, "commHandle=0 "},
      {doorSys, {{1, "COM0:"}}, "localMode=1 "},
      {doorSys, {{1, "COM2:"}}, "commHandle=2 "},
      {doorSys, {{1, "COM2:"}}, "localMode=0 "},
      {doorSys, {{1, "COM12:"}}, "commHandle=12 "},
      {doorSys, {{1, "XYZ5:"}}, "commHandle=5 "},
      {doorSys, {{1, "COM2"}}, "commHandle=0 "},
      {doorSys, {{1, "COM2"}}, "localMode=1 "},
      {doorSys, {{1, "CO:2"}}, "commHandle=0 "},
      {doorSys, {{1, "COM:2"}}, "commHandle=0 "},
      {doorSys, {{20, "GR"}}, "emulation=1 "},
      {doorSys, {{20, "NG"}}, "emulation=0 "},
      {doorSys, {{20, "7E"}}, "emulation=0 "},
      {doorSys, {{20, "gr"}}, "emulation=0 "},
      {doorSys, {{20, "GR "}}, "emulation=0 "},
      {doorSys, {{20, ""}}, "emulation=0 "},
      {doorSys, {{21, "300"}}, "screenLines=44"},
      {doorSys, {{19, "65536"}}, "minutesLeft=0 "},
      {doorSys, {{19, "65601"}}, "minutesLeft=65 "},
      {doorSys, {{10, std::string(40, 'N')}}, "realName='" + std::string(30, 'N') + "' aliasName='alias'"},
      // CHAIN.TXT
      {chainTxt, {{16, "3600"}}, "minutesLeft=60 "},
      {chainTxt, {{16, "3599"}}, "minutesLeft=59 "},
      {chainTxt, {{16, "59"}}, "minutesLeft=0 "},
      {chainTxt, {{16, "-60"}}, "minutesLeft=65535 "},
      {chainTxt, {{16, "    3600.00"}}, "minutesLeft=60 "},
      {chainTxt, {{16, "2225.78"}}, "minutesLeft=37 "},
      {chainTxt, {{16, "   86400.00"}}, "minutesLeft=1440 "},
      {chainTxt, {{16, "3600."}}, "minutesLeft=60 "},
      {chainTxt, {{16, "-90.00"}}, "minutesLeft=65535 "},
      {chainTxt, {{16, "seconds"}}, "minutesLeft=0 "},
      {chainTxt, {{16, "3600.0x"}}, "minutesLeft=0 "},
      {chainTxt, {{16, "3600.00 "}}, "minutesLeft=0 "},
      {chainTxt, {{16, "$E10.00"}}, "minutesLeft=0 "},
      {chainTxt, {{16, ".50"}}, "minutesLeft=0 "},
      {chainTxt, {{15, "0"}, {21, "1"}}, "commHandle=1 "},
      {chainTxt, {{15, "0"}, {21, "1"}}, "localMode=1 "},
      {chainTxt, {{15, "1"}, {21, "0"}}, "localMode=0 "},
      {chainTxt, {{14, "1"}}, "emulation=1 "},
      {chainTxt, {{14, "0"}}, "emulation=0 "},
      {chainTxt, {{2, std::string(31, 'a')}}, "aliasName='" + std::string(30, 'a') + "'"},
      // DORINFOn.DEF
      {dorinfo, {{7, "FIRST"}, {8, "LAST"}}, "realName='FIRST LAST' aliasName='FIRST LAST'"},
      {dorinfo, {{7, "FIRST"}, {8, ""}}, "realName='FIRST ' aliasName='FIRST '"},
      {dorinfo, {{7, twenty}, {8, "ABCDEFGHIJKLMNOPQRST"}},
       "realName='" + twenty + " ABCDEFGHI' aliasName='" + twenty + " ABCDEFGHI'"},
      {dorinfo, {{7, std::string(35, 'L')}, {8, "X"}}, "realName='" + std::string(30, 'L') + "'"},
      {dorinfo, {{4, "COM0"}}, "commHandle=0 "},
      {dorinfo, {{4, "COM0"}}, "localMode=1 "},
      {dorinfo, {{4, "COM2"}}, "commHandle=2 "},
      {dorinfo, {{4, "COM2"}}, "localMode=0 "},
      {dorinfo, {{4, "COM12"}}, "commHandle=1 "},
      {dorinfo, {{4, "CO"}}, "commHandle=0 "},
      {dorinfo, {{10, "2"}}, "emulation=2 "},
      {dorinfo, {{5, "38400"}}, "baudRate=38400 "},
      {dorinfo, {{5, "38400 BAUD,N,8,1"}}, "baudRate=0 "},
  };
  for (const Case& c : cases) {
    // The layout's lines go in first and the case's after them, so that the case's win in
    // LinesWith. It is a copy because one layout serves many cases.
    std::vector<std::pair<int, std::string>> lines = c.layout.filled;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    ASSERT_EQ(Read(c.layout.reader, c.layout.file, LinesWith(c.layout.lines, "1", lines)), dropFileOpened);
    // The part may stand anywhere in the record. On failure the message gives the replaced lines
    // and the whole record, as the cases have no names.
    EXPECT_NE(CallerFields(Session).find(c.expected), std::string::npos)
        << c.layout.file << " " << testing::PrintToString(c.lines) << ": " << CallerFields(Session);
  }
}

// ---- DOOR32.SYS ----

TEST_F(DropFiles, AShortDoor32SysGivesEmptyTextAndZeros) {
  // Only comm type, handle and speed are there. The missing lines read as empty text or 0 and do
  // not make the result an error. screenLines is 24 as with the full fixtures, since DOOR32.SYS
  // has no line for it.
  ASSERT_EQ(Read(ReadDoor32Sys, "DOOR32.SYS", "2\n5\n38400\n"), dropFileOpened);
  EXPECT_EQ(CallerFields(Session),
            "bbsName='' commType=2 commHandle=5 baudRate=38400 localMode=0 userRecord=0 "
            "realName='' aliasName='' securityLevel=0 minutesLeft=0 emulation=0 screenLines=24 node=0");
}

TEST_F(DropFiles, ALastLineWithoutLineEndIsRead) {
  ASSERT_EQ(Read(ReadDoor32Sys, "DOOR32.SYS", "0\r\n0\r\n0\r\nTalisman\r\n1\r\nA\r\nB\r\n9\r\n45\r\n1\r\n1"),
            dropFileOpened);
  EXPECT_EQ(Session.minutesLeft, 45);
  EXPECT_EQ(Session.emulation, 1);
}

// ---- DOOR.SYS ----

TEST_F(DropFiles, DoorSysNeverReadsPastLine36) {
  // Line 37 onward may be anything, even an I/O error.
  std::string text = LinesWith(36, "1", {{36, "alias"}});
  std::string path = dir.Write("DOOR.SYS", text + "more\n");
  // Any read after the 36 lines fails.
  Fake().faults[path].readErrorAfter = static_cast<long>(text.size());
  Session = DoorSession{};
  EXPECT_EQ(ReadDoorSys(path), dropFileOpened);
  EXPECT_EQ(Session.aliasName, "alias");
}

TEST_F(DropFiles, AShortDoorSys) {
  ASSERT_EQ(Read(ReadDoorSys, "DOOR.SYS", LinesWith(20, "7", {{1, "COM1:"}, {20, "GR"}})), dropFileOpened);
  EXPECT_EQ(CallerFields(Session),
            "bbsName='' commType=0 commHandle=1 baudRate=7 localMode=0 userRecord=0 realName='7' "
            "aliasName='' securityLevel=7 minutesLeft=7 emulation=1 screenLines=0 node=7");
  // Without a first line there is no port, so the handle is 0 and the session counts as local.
  ASSERT_EQ(Read(ReadDoorSys, "DOOR.SYS", ""), dropFileOpened);
  EXPECT_EQ(CallerFields(Session),
            "bbsName='' commType=0 commHandle=0 baudRate=0 localMode=1 userRecord=0 realName='' "
            "aliasName='' securityLevel=0 minutesLeft=0 emulation=0 screenLines=0 node=0");
}

TEST_F(DropFiles, DoorSysLeavesTheFieldsItHasNoLineFor) {
  Session = DoorSession{};
  // The record is preset by hand, because Read would clear it. The values differ from the
  // defaults, so a reader that stored an empty name or a 0 in these fields would be caught.
  Session.bbsName = "kept";
  Session.commType = 9;
  Session.userRecord = 77;
  ASSERT_EQ(ReadDoorSys(dir.Write("DOOR.SYS", Fixture("door.sys"))), dropFileOpened);
  EXPECT_EQ(Session.bbsName, "kept");
  EXPECT_EQ(Session.commType, 9);
  EXPECT_EQ(Session.userRecord, 77);
}

// ---- CHAIN.TXT ----

TEST_F(DropFiles, AnEmptyChainTxt) {
  // This format has a line for the screen length, so a missing one gives 0 and not the 24 of
  // DOOR32.SYS.
  ASSERT_EQ(Read(ReadChainTxt, "CHAIN.TXT", ""), dropFileOpened);
  EXPECT_EQ(CallerFields(Session),
            "bbsName='' commType=0 commHandle=0 baudRate=0 localMode=1 userRecord=0 realName='' "
            "aliasName='' securityLevel=0 minutesLeft=0 emulation=0 screenLines=0 node=0");
}

// ---- DORINFOn.DEF ----

TEST_F(DropFiles, AnEmptyDorinfo) {
  ASSERT_EQ(Read(ReadDorinfo, "DORINFO1.DEF", ""), dropFileOpened);
  EXPECT_EQ(CallerFields(Session),
            "bbsName='' commType=0 commHandle=0 baudRate=0 localMode=1 userRecord=0 realName=' ' "
            "aliasName=' ' securityLevel=0 minutesLeft=0 emulation=0 screenLines=24 node=1");
}

// ---- The node number ----

TEST_F(DropFiles, TheNodeNumberFromEachFormatThatHasOne) {
  struct Case {
    const char* name;
    Reader reader;
    std::string file;
    std::string content;
    int node;
  };
  // Both digits of dorinfo12.def count, and the 7 of the directory dorinfo7 does not stand in for
  // a number the file name lacks. The CHAIN.TXT case holds 9 on each line, so a reader that took
  // one of them for the node would show 9.
  const Case cases[] = {
      {"DOOR32.SYS line 11", ReadDoor32Sys, "DOOR32.SYS", LinesWith(11, "1", {{11, "5"}}), 5},
      {"DOOR.SYS line 4", ReadDoorSys, "DOOR.SYS", LinesWith(52, "1", {{4, "2"}}), 2},
      {"DORINFO1.DEF", ReadDorinfo, "DORINFO1.DEF", "", 1},
      {"dorinfo12.def", ReadDorinfo, "dorinfo12.def", "", 12},
      {"DORINFO.DEF, no number", ReadDorinfo, "DORINFO.DEF", "", 0},
      {"a node directory named dorinfo7", ReadDorinfo, "dorinfo7/DORINFO.DEF", "", 0},
      {"CHAIN.TXT has none", ReadChainTxt, "CHAIN.TXT", LinesWith(30, "9", {}), 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.reader, c.file, c.content), dropFileOpened) << c.name;
    EXPECT_EQ(Session.node, c.node) << c.name;
  }
  // A value that DORINFO3.DEF cannot give: a reader that stored the node before it opened the file
  // would leave 3 here.
  Session.node = 8;
  EXPECT_EQ(ReadDorinfo(dir.Path("missing/DORINFO3.DEF")), dropFileNotFound);
  EXPECT_EQ(Session.node, 8) << "a file that does not open changes nothing";
}

// ---- What every reader shares ----
struct Format {
  // Also the end of the file names made up below, such as locked-DOOR.SYS. The tests call the
  // reader directly, so the name does not choose it.
  const char* name;
  Reader reader;
  const char* fixture;
};
const Format formats[] = {
    {"DOOR32.SYS", ReadDoor32Sys, "DOOR32.SYS"},
    {"DOOR.SYS", ReadDoorSys, "door.sys"},
    {"CHAIN.TXT", ReadChainTxt, "chain.txt"},
    {"DORINFO1.DEF", ReadDorinfo, "DORINFO1.DEF"},
};

TEST_F(DropFiles, AFileThatCannotBeOpenedGivesOneAndChangesNothing) {
  for (const Format& f : formats) {
    Session = DoorSession{};
    // These differ from the defaults, so that a reader which clears the record before it opens the
    // file is caught too.
    Session.realName = "untouched";
    Session.minutesLeft = 7;
    std::string before = CallerFields(Session);
    EXPECT_EQ(f.reader(dir.Path("missing/" + std::string(f.name))), dropFileNotFound) << f.name;
    std::string unreadable = dir.Write(std::string("locked-") + f.name, Fixture(f.fixture));
    // Set as a fault and not through file permissions, which would not stop a test that runs as
    // root.
    Fake().faults[unreadable].openError = EACCES;
    EXPECT_EQ(f.reader(unreadable), dropFileNotFound) << f.name;
    // On Linux a directory can be opened for reading and only the read fails, yet the result has
    // to be that of a file that did not open, not dropFileReadError.
    EXPECT_EQ(f.reader(dir.MakeDir(std::string("dir-") + f.name)), dropFileNotFound) << f.name;
    EXPECT_EQ(CallerFields(Session), before) << f.name;
  }
}

// Compares a read that breaks off after three lines with the read of a file that holds just those
// three lines. Both have to leave the same record, and only the result differs.
TEST_F(DropFiles, AReadErrorGivesTwoAndKeepsWhatWasStoredBefore) {
  for (const Format& f : formats) {
    std::string content = Fixture(f.fixture);
    std::string path = dir.Write(std::string("err-") + f.name, content);
    // The first three lines arrive, then the link to the file fails.
    std::size_t third = 0;
    for (int i = 0; i < 3; ++i) third = content.find('\n', third) + 1;
    Fake().faults[path].readErrorAfter = static_cast<long>(third);
    Session = DoorSession{};
    EXPECT_EQ(f.reader(path), dropFileReadError) << f.name;
    // Kept aside because the second read fills the same Session.
    DoorSession afterError = Session;
    Session = DoorSession{};
    // Written under another name, because the fault stays on the first path.
    ASSERT_EQ(f.reader(dir.Write(std::string("short-") + f.name, content.substr(0, third))),
              dropFileOpened);
    EXPECT_EQ(CallerFields(afterError), CallerFields(Session)) << f.name;
  }
}

TEST_F(DropFiles, AFailedCloseGivesTwo) {
  for (const Format& f : formats) {
    std::string path = dir.Write(std::string("close-") + f.name, Fixture(f.fixture));
    // The whole content can be read here. The close alone turns the result into an error.
    Fake().faults[path].closeError = EIO;
    EXPECT_EQ(f.reader(path), dropFileReadError) << f.name;
  }
}

// ---- OpenSession ----

// Every line holds its own number, so each reader leaves a baud rate of its
// own: DOOR32.SYS 3, DOOR.SYS 2, CHAIN.TXT 20, DORINFOn.DEF 5.
std::string NumberedLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back(std::to_string(i));
  return Lines(lines);
}

TEST_F(DropFiles, OpenSessionChoosesTheReaderByTheUpperCasedPath) {
  struct Case {
    std::string path;
    std::int32_t baudRate;
  };
  // A format's name may stand anywhere in the path, directories included, so door.sys.bak is read
  // as DOOR.SYS. Where two names occur, the directory's wins in these cases: dorinfo/door32.sys
  // gives the 5 of DORINFOn.DEF, chain.txt/DOOR32.SYS the 20 of CHAIN.TXT and door.sys/chain.txt
  // the 2 of DOOR.SYS.
  const Case cases[] = {
      {"DOOR32.SYS", 3},
      {"door32.sys", 3},
      {"Door32.Sys", 3},
      {"door.sys", 2},
      {"DOOR.SYS", 2},
      {"door.sys.bak", 2},
      {"chain.txt", 20},
      {"dorinfo1.def", 5},
      {"DORINFO3.DEF", 5},
      {"dorinfo/door32.sys", 5},
      {"chain.txt/DOOR32.SYS", 20},
      {"door.sys/chain.txt", 2},
  };
  for (const Case& c : cases) {
    UseFakePlatform();
    // A directory for each case, because chain.txt and door.sys are files in one case and
    // directories in another. Its own path must hold none of the format names, or it could choose
    // the reader.
    TempDir own;
    std::string path = own.Write(c.path, NumberedLines());
    ASSERT_EQ(OpenSession(path), dropFileOpened) << c.path;
    EXPECT_EQ(Session.baudRate, c.baudRate) << c.path;
  }
}

TEST_F(DropFiles, OpenSessionGivesThreeForAPathThatNamesNoFormat) {
  // DOOR32SYS lacks the dot, and door32.txt and door.txt have the wrong ending.
  for (std::string path : {std::string("door32.txt"), std::string(""), std::string("DOOR32SYS"),
                           std::string("door.txt")}) {
    UseFakePlatform();
    // This file exists, so for door32.txt the result comes from the name and not from a failed
    // open.
    dir.Write("door32.txt", NumberedLines());
    // The empty path goes in as it is, since dir.Path would make it a path inside the test's
    // directory.
    EXPECT_EQ(OpenSession(path.empty() ? path : dir.Path(path)), dropFileUnknownType) << path;
    EXPECT_EQ(CallerFields(Session), CallerFields(DoorSession{}));
    EXPECT_EQ(sessionEndMinute, 0);
  }
}

TEST_F(DropFiles, OpenSessionStartsTheClockOnlyOnSuccess) {
  // At 10:00 the minute of the day is 600, which tells a started clock from the 0 of one that
  // never ran.
  Fake().SetTimeOfDay(10, 0, 0);
  EXPECT_EQ(OpenSession(dir.Path("DOOR32.SYS")), dropFileNotFound);
  EXPECT_EQ(sessionStartMinute, 0);
  EXPECT_EQ(sessionEndMinute, 0);
  EXPECT_EQ(CallerFields(Session), CallerFields(DoorSession{}));

  std::string broken = dir.Write("DOOR32.SYS", Fixture("DOOR32.SYS"));
  // The file opens and then fails after 10 bytes. Some fields may be stored by then, but the clock
  // must not start.
  Fake().faults[broken].readErrorAfter = 10;
  EXPECT_EQ(OpenSession(broken), dropFileReadError);
  EXPECT_EQ(sessionEndMinute, 0);

  // Only the fault goes away. The path and the content stay, so the success below is due to that
  // alone.
  Fake().faults.clear();
  ASSERT_EQ(OpenSession(broken), dropFileOpened);
  EXPECT_EQ(sessionStartMinute, 600);
  // The start at 600 plus the fixture's 60 minutes.
  EXPECT_EQ(sessionEndMinute, 660);
  EXPECT_EQ(MinutesLeft(), 60);
}

TEST_F(DropFiles, OpenSessionCutsThePathAt255Bytes) {
  // "DOOR32.SYS" beyond the 255th byte is not seen.
  std::string path(250, '/');
  // After 250 slashes there is room for 5 of the 10 characters. DOOR3 is left, which matches no
  // format.
  EXPECT_EQ(OpenSession(path + "DOOR32.SYS"), dropFileUnknownType);
  // 245 + 10 = 255 bytes just fit, so the format is recognised and the open is tried. The result
  // holds as long as the root directory has no DOOR32.SYS.
  EXPECT_EQ(OpenSession(std::string(245, '/') + "DOOR32.SYS"), dropFileNotFound);
}

TEST_F(DropFiles, AGrantAbove32767MinutesMeansNoTimeLeft) {
  Fake().SetTimeOfDay(10, 0, 0);
  std::string path = dir.Write("DOOR32.SYS", LinesWith(11, "1", {{9, "40000"}}));
  ASSERT_EQ(OpenSession(path), dropFileOpened);
  // 40000 is below 65536, so the field keeps it unchanged, unlike the 70000 among the field rules.
  // It is MinutesLeft that comes out negative.
  EXPECT_EQ(Session.minutesLeft, 40000);
  EXPECT_LT(MinutesLeft(), 0);
}

}  // namespace

namespace {

// ---- Damaged drop files ----

struct Damage {
  const char* name;
  std::string content;  // written as the file, unless `make` says otherwise
  OpenResult result;
};

// The same size and seed give the same bytes, so a failure can be repeated. The state is unsigned,
// so the multiplication wraps without undefined behaviour. The byte is taken from bit 16 upward,
// because the lowest bits of such a generator repeat after short periods.
std::string Garbage(std::size_t size, unsigned seed) {
  std::string bytes;
  unsigned state = seed;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string ManyLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST_F(DropFiles, DamagedFilesGiveTheirResultAndFieldsWithinBounds) {
  // The readers do not judge the content: as long as the bytes can be read the result is
  // dropFileOpened, and damage shows only in the fields.
  const Damage damages[] = {
      {"binary garbage", Garbage(5000, 1), dropFileOpened},
      {"more garbage", Garbage(70000, 2), dropFileOpened},
      {"NUL bytes", std::string(1000, '\0'), dropFileOpened},
      {"a 1 MiB line", std::string(1 << 20, '7') + "\n2\n", dropFileOpened},
      {"100,000 lines", ManyLines(100000), dropFileOpened},
      {"no line ends", std::string(100000, 'x'), dropFileOpened},
      {"only CRs", std::string(5000, '\r'), dropFileOpened},
  };
  for (const Format& f : formats) {
    for (const Damage& d : damages) {
      Session = DoorSession{};
      std::string path = dir.Write(std::string(d.name) + "-" + f.name, d.content);
      EXPECT_EQ(f.reader(path), d.result) << f.name << ": " << d.name;
      // Names are cut at 30 bytes and the board's name at 255, whatever the length of the line.
      EXPECT_LE(Session.realName.size(), 30u) << f.name << ": " << d.name;
      EXPECT_LE(Session.aliasName.size(), 30u) << f.name << ": " << d.name;
      EXPECT_LE(Session.bbsName.size(), 255u) << f.name << ": " << d.name;
    }
    // What cannot be opened at all.
    Session = DoorSession{};
    // Taken from a cleared record. None of the three failing opens below may store anything.
    std::string before = CallerFields(Session);
    EXPECT_EQ(f.reader(dir.MakeDir(std::string("a directory-") + f.name)), dropFileNotFound) << f.name;
    std::string locked = dir.Write(std::string("locked-") + f.name, "0\n");
    Fake().faults[locked].openError = EACCES;
    EXPECT_EQ(f.reader(locked), dropFileNotFound) << f.name;
    std::string dangling = dir.Path(std::string("dangling-") + f.name);
    // The link exists but its target does not, so the open fails although the directory lists the
    // name.
    ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
    EXPECT_EQ(f.reader(dangling), dropFileNotFound) << f.name;
    EXPECT_EQ(CallerFields(Session), before) << f.name;
  }
}

TEST_F(DropFiles, AMegabyteFirstLineLeavesTheNextLinesInPlace) {
  std::string content = std::string(1 << 20, '9') + "\n5\n19200\nBBS\n";
  ASSERT_EQ(Read(ReadDoor32Sys, "DOOR32.SYS", content), dropFileOpened);
  EXPECT_EQ(Session.commType, 0);  // 255 nines are no number
  EXPECT_EQ(Session.commHandle, 5);
  EXPECT_EQ(Session.baudRate, 19200);
  EXPECT_EQ(Session.bbsName, "BBS");
}

}  // namespace

namespace {

// ---- dropgen writes what the readers read ----

TEST_F(DropFiles, DropgenWritesEveryFormatAsTheReadersExpect) {
  struct Case {
    const char* format;
    const char* file;
    Reader reader;
    std::string fields;
  };
  const Case cases[] = {
      {"door32", "DOOR32.SYS", ReadDoor32Sys,
       "bbsName='Test Board' commType=0 commHandle=0 baudRate=38400 localMode=1 userRecord=1 "
       "realName='Jane Caller' aliasName='jcaller' securityLevel=42 minutesLeft=25 emulation=0 "
       "screenLines=24 node=3"},
      {"doorsys", "DOOR.SYS", ReadDoorSys,
       "bbsName='' commType=0 commHandle=0 baudRate=38400 localMode=1 userRecord=0 "
       "realName='Jane Caller' aliasName='jcaller' securityLevel=42 minutesLeft=25 emulation=0 "
       "screenLines=30 node=3"},
      {"chain", "CHAIN.TXT", ReadChainTxt,
       "bbsName='' commType=0 commHandle=0 baudRate=38400 localMode=1 userRecord=0 "
       "realName='Jane Caller' aliasName='jcaller' securityLevel=42 minutesLeft=25 emulation=0 "
       "screenLines=30 node=0"},
      {"dorinfo", "DORINFO3.DEF", ReadDorinfo,
       "bbsName='' commType=0 commHandle=0 baudRate=0 localMode=1 userRecord=0 "
       "realName='JANE CALLER' aliasName='JANE CALLER' securityLevel=42 minutesLeft=25 "
       "emulation=0 screenLines=24 node=3"},
  };
  for (const Case& c : cases) {
    for (const char* ends : {"", " --crlf"}) {
      // dropgen writes into the current directory, so the shell first changes to the test's own.
      std::string command = std::string("cd ") + dir.path + " && " + DROPGEN + " --format " +
                            c.format + " --alias jcaller --name 'Jane Caller' --minutes 25" +
                            " --plain --lines 30 --node 3 --security 42 --bbs 'Test Board'" + ends +
                            " >/dev/null";
      // Both rounds write the same file name, so after a failed second run the LF file of the
      // first would be read again.
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      Session = DoorSession{};
      ASSERT_EQ(c.reader(dir.Path(c.file)), dropFileOpened) << c.format;
      EXPECT_EQ(CallerFields(Session), c.fields) << c.format << ends;
    }
  }
  // A caller on a socket: comm type 2 and its descriptor, in DOOR32.SYS.
  const std::string command = std::string("cd ") + dir.path + " && " + DROPGEN + " --socket 7 >/dev/null";
  // Without --format the file is DOOR32.SYS. The loop left one with comm type 0 there, so a run
  // that failed unnoticed would show the old fields.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Session = DoorSession{};
  ASSERT_EQ(ReadDoor32Sys(dir.Path("DOOR32.SYS")), dropFileOpened);
  EXPECT_EQ(Session.commType, 2);
  EXPECT_EQ(Session.commHandle, 7);
  // Follows from the comm type: 0 makes the session local, 2 does not.
  EXPECT_FALSE(Session.localMode);
}

}  // namespace
