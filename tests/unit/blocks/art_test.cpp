// Art shown without its SAUCE record, and the record's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <doorkit/art.h>
#include <doorkit/console.h>
#include <doorkit/display.h>
#include <doorkit/hotkeys.h>
#include <doorkit/input.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

using namespace doorkit;
using namespace doorkit::test;

namespace {

// A field of the record: `text` padded with `pad` to `size` bytes.
std::string Padded(std::string text, std::size_t size, char pad = ' ') {
  // A longer text is cut as a shorter one is filled, so the fields after it keep their offsets
  // whatever a test puts in.
  text.resize(size, pad);
  return text;
}

// The defaults make a sound record, which Record({}) gives; a test changes just the fields it is
// about. The sizes and the padding are applied in Record, not here.
struct Fields {
  std::string title = "Pit of Ashes";
  std::string author = "Zandrel";
  std::string group = "Ember";
  std::string date = "20261224";
  int dataType = 1, fileType = 1;
  int width = 80, lines = 25;
  int comments = 0;
  int flags = 1;
  std::string font = "IBM VGA";
};

// Lays the fields out in SAUCE's order: 7 bytes of mark and version, 35 + 20 + 20 + 8 of text, 4
// of file size, 2 of types, 4 of width and lines, 4 unused, 2 of comment count and flags, and 22
// of font, 128 together. A field of another size would shift all after it, which the check at the
// end catches.
std::string Record(const Fields& f) {
  std::string r = "SAUCE00";
  r += Padded(f.title, 35) + Padded(f.author, 20) + Padded(f.group, 20) + Padded(f.date, 8);
  r += std::string("\x10\x00\x00\x00", 4);  // the file's size, not read
  r += static_cast<char>(f.dataType);
  r += static_cast<char>(f.fileType);
  // Two-byte numbers go low byte first: a width of 132 becomes 0x84, 0x00.
  r += static_cast<char>(f.width & 0xFF);
  r += static_cast<char>(f.width >> 8);
  r += static_cast<char>(f.lines & 0xFF);
  r += static_cast<char>(f.lines >> 8);
  r += std::string(4, '\0');
  r += static_cast<char>(f.comments);
  r += static_cast<char>(f.flags);
  r += Padded(f.font, 22, '\0');
  EXPECT_EQ(r.size(), 128u);
  return r;
}

// The block stands directly before the record: 5 bytes of mark and 64 for each line, so 133 bytes
// for two lines. The record's own count has to be set to the same number by the caller.
std::string Comments(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) block += Padded("comment line " + std::to_string(i), 64);
  return block;
}

// The rows are numbered from 1 and end in CR LF, so a test can look for "row 2" with its line end
// and not find "row 20" instead. Thirty rows are more than the 24-line screen the paging tests
// set.
std::string Art(int lines) {
  std::string art = "\x1b[2J";
  for (int i = 1; i <= lines; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "m\xDB\xB2 row " + std::to_string(i) + "\r\n";
  return art;
}

// A char, so it has to be added to a std::string; added to a bare literal it would move the
// pointer instead of appending a byte.
const char eof = 0x1A;

struct Case {
  const char* name;
  std::string file;
  std::string shown;  // the art: the bytes the caller gets
  bool present;
  int commentLines;
};

std::vector<Case> Cases() {
  const std::string art = Art(30);
  Fields damaged;
  damaged.title = "Bad\x1b[2Jtitle\x07";
  // The length is given because a string built from the literal alone would end at the NUL: 3 + 1
  // + 5 bytes.
  damaged.author = std::string("Nul\0after", 9);
  damaged.date = "2026 124";
  // The record claims three lines, but the bytes before it are art. The table expects a count of 0
  // and the art whole, so nothing may be cut off on the claim alone.
  damaged.comments = 3;  // and no comment block
  return {
      {"a record", art + eof + Record({}), art, true, 0},
      {"a record and comments", art + eof + Comments(2) + Record([] { Fields f; f.comments = 2; return f; }()), art, true, 2},
      {"an EOF byte and no record", art + eof + "trailing bytes", art, false, 0},
      {"a record and no EOF byte", art + Record({}), art, true, 0},
      {"shorter than a record", "tiny\r\n", "tiny\r\n", false, 0},
      {"shorter, with an EOF byte", std::string("tiny") + eof + "x", "tiny", false, 0},
      {"damaged fields", art + Record(damaged), art, true, 0},
      {"a record not at the end", art + eof + Record({}) + "x", art, false, 0},
      {"SAUCE of another version", art + eof + "SAUCE01" + Record({}).substr(7), art, false, 0},
      {"no record", art, art, false, 0},
  };
}

// What DisplayFile sends for `bytes`, in the same mode and paging.
std::string DisplayFileOutput(const std::string& bytes, bool efficient, bool paging) {
  UseFakePlatform();
  Session.emulation = 1;
  Session.screenLines = 24;
  ConsoleSetEfficient(efficient);
  Fake().memoryFiles["art.ans"] = bytes;
  // Answers the page prompt that 30 rows bring up when paging is on.
  Fake().Type("\r");
  DisplayFile("art", paging);
  return Fake().output;
}

TEST(DisplayArt, ShowsTheArtAsDisplayFileWouldAndNeverTheRecord) {
  for (const Case& c : Cases()) {
    // The two bits of the mode give the four pairs: 0 neither, 1 efficient, 2 paging, 3 both.
    for (int mode = 0; mode < 4; ++mode) {
      const bool efficient = mode & 1, paging = mode & 2;
      // Taken before the fake is set up again below, as both displays run on the same global
      // platform and session.
      const std::string wanted = DisplayFileOutput(c.shown, efficient, paging);
      UseFakePlatform();
      Session.emulation = 1;
      Session.screenLines = 24;
      ConsoleSetEfficient(efficient);
      Fake().memoryFiles["art.ans"] = c.file;
      // Fewer bytes than the record's 128, so no single read can hold it whole, wherever the art
      // ends.
      Fake().memoryReadSize = 100;  // the record across the reader's blocks
      Fake().Type("\r");
      const SauceRecord record = DisplayArt("art", paging);
      EXPECT_FALSE(Session.displayFailed) << c.name;
      EXPECT_EQ(Fake().output, wanted) << c.name << (efficient ? ", efficient" : "") << (paging ? ", paging" : "");
      EXPECT_EQ(Fake().output.find("SAUCE"), std::string::npos) << c.name;
      EXPECT_EQ(record.present, c.present) << c.name;
      EXPECT_EQ(record.commentLines, c.commentLines) << c.name;
    }
  }
}

TEST(DisplayArtUntilKey, ShowsTheArtAsDisplayFileUntilKeyWouldAndStopsAtAKey) {
  for (const Case& c : Cases()) {
    UseFakePlatform();
    Session.emulation = 1;
    Fake().memoryFiles["art.ans"] = c.shown;
    DisplayFileUntilKey({.file = "art"});
    const std::string wanted = Fake().output;
    UseFakePlatform();
    Session.emulation = 1;
    Fake().memoryFiles["art.ans"] = c.file;
    Fake().memoryReadSize = 100;
    const ArtResult shown = DisplayArtUntilKey({.file = "art"});
    EXPECT_EQ(Fake().output, wanted) << c.name;
    EXPECT_EQ(shown.ending, Ending::shown) << c.name;
    EXPECT_EQ(shown.value.present, c.present) << c.name;
  }
  // The key is waiting before the art starts, so the display ends after one row. It is typed small
  // and reported as the capital named in the end keys.
  UseFakePlatform();
  Session.emulation = 1;
  Fake().memoryFiles["art.ans"] = Art(30) + eof + Record({});
  Fake().Type("q");
  const ArtResult stopped = DisplayArtUntilKey({.file = "art", .endKeys = KeySet::Letters("Q")});
  EXPECT_EQ(stopped.ending, Ending::endKey);
  EXPECT_EQ(stopped.key, Key::Char('Q'));
  // The record is handed over even though most of the art was never shown.
  EXPECT_TRUE(stopped.value.present);
  EXPECT_EQ(Fake().output.find("row 2\r\n"), std::string::npos) << "stopped after the first line";
}

TEST(DisplayArt, HandsTheRecordsFieldsToTheDoor) {
  UseFakePlatform();
  Fields f;
  // Unlike the default of 80, so the width checked below must come from this record.
  f.width = 132;
  Fake().memoryFiles["title.ans"] = Art(2) + eof + Record(f);
  const SauceRecord record = DisplayArt("title.ans", false);
  EXPECT_TRUE(record.present);
  EXPECT_EQ(record.title, "Pit of Ashes");
  EXPECT_EQ(record.author, "Zandrel");
  EXPECT_EQ(record.group, "Ember");
  EXPECT_EQ(record.date, "20261224");
  EXPECT_EQ(record.year, 2026);
  EXPECT_EQ(record.month, 12);
  EXPECT_EQ(record.day, 24);
  EXPECT_EQ(record.dataType, 1);
  EXPECT_EQ(record.fileType, 1);
  EXPECT_EQ(record.width, 132);
  EXPECT_EQ(record.lines, 25);
  EXPECT_TRUE(record.iceColors);
  EXPECT_EQ(record.font, "IBM VGA");

  const SauceRecord same = ReadSauce("title.ans");
  EXPECT_EQ(same.title, "Pit of Ashes");
  EXPECT_EQ(same.width, 132);
}

TEST(DisplayArt, ReadsDamagedFieldsAsText) {
  UseFakePlatform();
  Fields f;
  f.title = "Bad\x1b[2Jtitle\x07";
  f.author = std::string("Nul\0after", 9);
  f.group = std::string(20, '\0');
  // The text of the date is still handed over, but year and month both come back 0: one bad part
  // voids the numbers, though 2026 alone would be sound.
  f.date = "20261324";  // no 13th month
  f.dataType = 5;       // binary text: the width is twice the file type
  f.fileType = 40;
  f.flags = 0;
  Fake().memoryFiles["bad.ans"] = Art(1) + eof + Record(f);
  const SauceRecord record = ReadSauce("bad.ans");
  // The ESC inside the title becomes a space, and the BEL at its end leaves nothing behind.
  EXPECT_EQ(record.title, "Bad [2Jtitle");
  EXPECT_EQ(record.author, "Nul");
  EXPECT_EQ(record.group, "");
  EXPECT_EQ(record.date, "20261324");
  EXPECT_EQ(record.year, 0);
  EXPECT_EQ(record.month, 0);
  EXPECT_EQ(record.width, 80);
  // The record's bytes hold 25 here, but for this data type they are not taken as a line count.
  EXPECT_EQ(record.lines, 0);
  EXPECT_FALSE(record.iceColors);
}

TEST(DisplayArt, FindsTheFileAsDisplayFileDoesAndTellsAMissingOne) {
  UseFakePlatform();
  Session.emulation = 0;
  // With both files there, the caller's emulation picks: 0 gets the .asc, 1 the .ans. Only the
  // second carries a record, so `present` tells which was read.
  Fake().memoryFiles["sign.ans"] = "ansi" + std::string(1, eof) + Record({});
  Fake().memoryFiles["sign.asc"] = "plain";
  SauceRecord record = DisplayArt("sign", false);
  EXPECT_EQ(Fake().TakeOutput(), "plain");
  EXPECT_FALSE(record.present);
  Session.emulation = 1;
  record = DisplayArt("sign", false);
  EXPECT_EQ(Fake().TakeOutput(), "ansi");
  EXPECT_TRUE(record.present);

  record = DisplayArt("missing", false);
  EXPECT_TRUE(Session.displayFailed);
  EXPECT_FALSE(record.present);
  EXPECT_FALSE(ReadSauce("missing").present);
}

TEST(DisplayArt, StopsAtThePagePromptsNo) {
  UseFakePlatform();
  Session.emulation = 1;
  Session.screenLines = 24;
  Fake().memoryFiles["long.ans"] = Art(60) + eof + Record({});
  // The N waits for the first prompt. Row 22 must be out before it and row 24 must not follow.
  Fake().Type("N");
  DisplayArt("long", true);
  EXPECT_NE(Fake().output.find("row 22\r\n"), std::string::npos);
  EXPECT_EQ(Fake().output.find("row 24\r\n"), std::string::npos);
}

// iCE colours: CTerm shows the blink bit as a bright background while art
// whose record asks for it is shown, and as blink again after, stopped by
// a key or not. No other terminal is sent the switch.
TEST(DisplayArt, TurnsICEColoursOnForCTermWhereTheRecordAsks) {
  using Kind = CallerTerminal::Kind;
  struct Case {
    const char* name;
    Kind terminal;
    int flags;
    std::uint8_t emulation;
    bool ice;
  };
  // The first row meets all three conditions, CTerm, the record's flag and an ANSI caller; each
  // other row breaks just one.
  const Case cases[] = {
      {"CTerm, the record asks", Kind::cterm, 1, 1, true},
      {"CTerm, the record does not ask", Kind::cterm, 0, 1, false},
      {"a terminal not known", Kind::unknown, 1, 1, false},
      {"another terminal", Kind::other, 1, 1, false},
      {"CTerm, a plain caller", Kind::cterm, 1, 0, false},
  };
  // Without the leading clear the art begins with its first row, and the switch is expected
  // directly before that.
  const std::string art = Art(3).substr(std::strlen("\x1b[2J"));
  for (const Case& c : cases) {
    for (bool untilKey : {false, true}) {
      UseFakePlatform();
      Session.emulation = c.emulation;
      ConsoleSetTerminal({c.terminal, 1, 332});
      Fields fields;
      fields.flags = c.flags;
      Fake().memoryFiles["art.ans"] = art + eof + Record(fields);
      // The plain caller is given the .asc, so the same bytes stand under both names.
      Fake().memoryFiles["art.asc"] = art + eof + Record(fields);
      Fake().ClearOutput();
      if (untilKey) {
        Fake().Type("q");
        EXPECT_EQ(DisplayArtUntilKey({.file = "art"}).ending, Ending::endKey) << c.name;
      } else {
        // The record's wish is reported whatever the terminal, even where no switch is sent.
        EXPECT_TRUE(DisplayArt("art", false).iceColors == (c.flags == 1)) << c.name;
      }
      const std::string& out = Fake().output;
      // Stopped by the key, the art ends after its first CR LF, the 2 bytes included; the switch
      // back must still follow.
      const std::string shown = untilKey ? art.substr(0, art.find("\r\n") + 2) : art;
      EXPECT_EQ(out, c.ice ? "\x1b[?33h" + shown + "\x1b[?33l" : shown) << c.name << (untilKey ? ", until a key" : "");
    }
  }
}

}  // namespace
