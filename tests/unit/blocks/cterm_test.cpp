// CTerm's fonts and music: sent to a CTerm caller alone, exactly as CTerm
// takes them, shown as CTerm shows them (nothing), and the font put back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <doorkit/art.h>
#include <doorkit/colortext.h>
#include <doorkit/console.h>
#include <doorkit/cterm.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "console/internal.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

using Kind = CallerTerminal::Kind;

// The fake caller: CTerm (or `kind`), an ANSI caller unless `plain`.
void Caller(Kind kind = Kind::cterm, bool plain = false) {
  UseFakePlatform();
  Session.emulation = plain ? 0 : 1;
  ConsoleSetTerminal({kind, 1, 332});
  Fake().ClearOutput();
}

TEST(CTermFonts, EachSauceNameHasCTermsNumberAndOthersNone) {
  const struct {
    const char* name;
    int font;
  } cases[] = {
      {"IBM VGA", 0},          {"ibm vga", 0},          {"IBM VGA 437", 0},       {"IBM VGA 850", 17},
      {"IBM VGA 866", 25},     {"Amiga Topaz 1", 42},   {"Amiga Topaz 2+", 40},   {"Amiga P0T-NOoDLE", 37},
      {"Amiga MicroKnight", 41}, {"Amiga MicroKnight+", 39}, {"Amiga mOsOul", 38}, {"C64 PETSCII unshifted", 32},
      {"C64 PETSCII shifted", 33}, {"Atari ATASCII", 36},   {"Amiga Topaz 1+   ", 40},
      {"Amiga Topaz 3", -1},   {"", -1},                {"IBM VGA 999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CTermFontOf(c.name), c.font) << c.name;
  EXPECT_EQ(CTermFontOf(std::string("Amiga Topaz 1+\0\0\0", 17)), 40) << "padded with NULs, as SAUCE pads it";
}

TEST(CTermFonts, AFontGoesToCTermAloneAndIsPutBackAtTheEnd) {
  const struct {
    const char* name;
    Kind kind;
    bool plain;
    bool sent;
  } callers[] = {{"CTerm", Kind::cterm, false, true},
                 {"a terminal not known", Kind::unknown, false, false},
                 {"another terminal", Kind::other, false, false},
                 {"CTerm, a plain caller", Kind::cterm, true, false}};
  for (const auto& c : callers) {
    Caller(c.kind, c.plain);
    EXPECT_EQ(SelectFont("Amiga Topaz 1+"), c.sent) << c.name;
    EXPECT_EQ(Fake().output, c.sent ? "\x1b[0;40 D" : "") << c.name;
    EXPECT_FALSE(SelectFont("a font of nobody's")) << c.name;
    EXPECT_EQ(SelectFont("Amiga Topaz 1+"), c.sent) << c.name;  // chosen already: nothing more
    EXPECT_EQ(Fake().output, c.sent ? "\x1b[0;40 D" : "") << c.name;
    // The cursor stays where it was: the choice shows nothing.
    EXPECT_EQ(ConsoleWhereX(), 1) << c.name;
    Fake().ClearOutput();
    detail::ConsoleShutdown();  // (with CTerm's last-column flag put back)
    EXPECT_EQ(Fake().output.find("\x1b[0;0 D") != std::string::npos, c.sent) << c.name;
  }
  Caller();
  SelectFont("C64 PETSCII shifted");
  SelectDefaultFont();
  EXPECT_EQ(Fake().output, "\x1b[0;33 D\x1b[0;0 D");
  Fake().ClearOutput();
  detail::ConsoleShutdown();
  EXPECT_EQ(Fake().output.find(" D"), std::string::npos) << "its own font is in use";
}

// The art's own font, where its record names one CTerm has, and the font
// in use before put back after it.
TEST(CTermFonts, ArtIsShownInTheFontItsRecordNames) {
  const auto record = [](const std::string& font) {
    std::string r = "SAUCE00";
    r += std::string(35 + 20 + 20, ' ') + "20261224";
    r += std::string("\x10\x00\x00\x00", 4);
    r += '\x01';
    r += '\x01';
    r += std::string("\x50\x00\x19\x00", 4);
    r += std::string(4, '\0');
    r += '\0';
    r += '\0';
    std::string field = font;
    field.resize(22, '\0');
    return r + field;
  };
  const std::string art = "\x1b[1;33mTopaz art\r\n";
  const struct {
    const char* font;
    const char* before;  // a font the door chose first
    std::string sent;
  } cases[] = {
      {"Amiga Topaz 1+", "", "\x1b[0;40 D" + art + "\x1b[0;0 D"},
      {"IBM VGA", "", art},
      {"Amiga Topaz 3", "", art},
      {"", "", art},
      {"C64 PETSCII unshifted", "Amiga MicroKnight", "\x1b[0;32 D" + art + "\x1b[0;41 D"},
      {"IBM VGA", "Amiga MicroKnight", "\x1b[0;0 D" + art + "\x1b[0;41 D"},
  };
  for (const auto& c : cases) {
    for (const Kind kind : {Kind::cterm, Kind::other}) {
      Caller(kind);
      if (*c.before != '\0') SelectFont(c.before);
      Fake().memoryFiles["art.ans"] = art + '\x1a' + record(c.font);
      Fake().ClearOutput();
      DisplayArt("art", false);
      EXPECT_EQ(Fake().output, kind == Kind::cterm ? c.sent : art) << c.font << " after " << c.before;
    }
  }
}

TEST(CTermMusic, NotesGoToCTermAsItTakesThemAndShowNothing) {
  Caller();
  ConsoleWrite("ab");
  Fake().ClearOutput();
  ASSERT_TRUE(PlayMusic("T120 O4 L8 C D E F G"));
  EXPECT_EQ(Fake().output, "\x1b[|MFT120 O4 L8 C D E F G\x0e");
  ASSERT_TRUE(PlayMusic("l4 c#d-e.", MusicPlay::background));
  EXPECT_EQ(Fake().output, "\x1b[|MFT120 O4 L8 C D E F G\x0e\x1b[|MBl4 c#d-e.\x0e");
  // The kit's own idea of the screen, and CTerm's: the cursor where the
  // text left it, the notes nowhere.
  EXPECT_EQ(ConsoleWhereX(), 3);
  ConsoleWrite("c");
  const CallerScreen shown = DrawScreen("ab" + Fake().output, {.terminal = Terminal::cterm});
  EXPECT_EQ(shown.Row(1), "abc");
  EXPECT_TRUE(shown.exact);
}

TEST(CTermMusic, NotesCTermWouldDropAndCallersWithoutCTermGetNothing) {
  const struct {
    const char* notes;
    const char* why;
  } refused[] = {{"C D E\x1b[2J", "byte 27"}, {"C D E; F", "\";\""}, {"c\nd", "byte 10"}, {"", "no notes"}, {"   ", "no notes"}};
  for (const auto& r : refused) {
    Caller();
    const SystemResult played = PlayMusic(r.notes);
    EXPECT_EQ(played.error, EINVAL) << r.notes;
    EXPECT_NE(played.reason.find(r.why), std::string::npos) << played.reason;
    EXPECT_EQ(Fake().output, "") << r.notes;
  }
  for (const auto& [kind, plain] : {std::pair{Kind::unknown, false}, {Kind::other, false}, {Kind::cterm, true}}) {
    Caller(kind, plain);
    EXPECT_EQ(PlayMusic("C D E").error, ENOTSUP);
    EXPECT_EQ(Fake().output, "");
  }
}

// The screen's model takes CTerm's notes as CTerm does, however they are
// cut, and ends notes cut off at the session's end with their own byte.
TEST(CTermMusic, TheModelFollowsNotesCutAnywhere) {
  const std::string bytes = "ab\x1b[|MFC D E\x0e" "c\x1b[0;40 Dd";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    Caller();
    ConsoleWrite(bytes.substr(0, cut));
    ConsoleWrite(bytes.substr(cut));
    EXPECT_EQ(ConsoleWhereX(), 5) << cut;
  }
  // On another terminal ESC [ | is no music: the model cannot tell.
  EXPECT_FALSE(DrawScreen("\x1b[|C D E\x0e").exact);
  EXPECT_EQ(DrawScreen("ab\x1b[|MFC\x0e" "c", {.terminal = Terminal::cterm}).Row(1), "abc");
  Caller();
  ConsoleWrite("\x1b[|MFC D");
  Fake().ClearOutput();
  detail::ConsoleShutdown();
  EXPECT_TRUE(Fake().output.starts_with("\x0e")) << "the notes ended, not cancelled";
}

}  // namespace

namespace {

// ---- Colours beyond the sixteen ----

TEST(RgbColors, TheNearestOfTheSixteenIsTheVgasNearest) {
  const struct {
    Rgb colour;
    int foreground, background;
  } cases[] = {
      {{0, 0, 0}, 0, 0},          {{255, 255, 255}, 15, 7},  {{170, 85, 0}, 6, 6},   {{250, 250, 90}, 14, 7},
      {{20, 20, 180}, 1, 1},      {{90, 90, 250}, 9, 7},     {{200, 30, 30}, 4, 4},  {{100, 100, 100}, 8, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NearestColor(c.colour), c.foreground) << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
    EXPECT_EQ(NearestBackground(c.colour), c.background) << int(c.colour.red) << "," << int(c.colour.green);
  }
}

// Every ANSI caller gets the nearest of the sixteen; CTerm its own form
// over it, a terminal the door says takes them xterm's; a plain caller
// nothing. The text after goes in the colour, with no sequence between.
TEST(RgbColors, EachTerminalGetsTheBestItHas) {
  const struct {
    const char* name;
    Kind kind;
    bool trueColor, plain;
    std::string sent;
  } cases[] = {
      {"CTerm", Kind::cterm, false, false, "\x1b[0;31m\x1b[40m\x1b[1;200;30;30t\x1b[44m\x1b[0;0;0;170tx"},
      {"CTerm, the door's word for xterm's form too", Kind::cterm, true, false,
       "\x1b[0;31m\x1b[40m\x1b[1;200;30;30t\x1b[44m\x1b[0;0;0;170tx"},
      {"another terminal, taking 24 bits", Kind::other, true, false,
       "\x1b[0;31m\x1b[40m\x1b[38;2;200;30;30m\x1b[44m\x1b[48;2;0;0;170mx"},
      {"another terminal", Kind::other, false, false, "\x1b[0;31m\x1b[40m\x1b[44mx"},
      {"a plain caller", Kind::cterm, false, true, "x"},
  };
  for (const auto& c : cases) {
    Caller(c.kind, c.plain);
    SetTrueColorTerminal(c.trueColor);
    SetRgbForeground({200, 30, 30});
    SetRgbBackground({0, 0, 170});
    ConsoleWrite("x");
    EXPECT_EQ(Fake().output, c.sent) << c.name;
    if (!c.plain) {
      EXPECT_EQ(ConsoleAttr, 0x14) << c.name;
    }
    EXPECT_EQ(ConsoleWhereX(), 2) << c.name;
    // The session's end resets the colour wherever one was sent.
    Fake().ClearOutput();
    detail::ConsoleShutdown();
    EXPECT_EQ(Fake().output.find("\x1b[0m") != std::string::npos, c.sent.find('t') != std::string::npos ||
                                                                     c.sent.find(";2;") != std::string::npos)
        << c.name;
  }
  // As CTerm shows it: the text where it was written, in the nearest colour.
  Caller();
  SetRgbForeground({250, 250, 90});
  ConsoleWrite("sun");
  const CallerScreen shown = DrawScreen(Fake().output, {.terminal = Terminal::cterm});
  EXPECT_TRUE(shown.exact);
  EXPECT_EQ(shown.Row(1), "sun");
  EXPECT_EQ(shown.CellAttr(1, 1), 0x0E);
}

// The adding writer's codes for them, counted as no columns.
TEST(RgbColors, TheAddingLanguageHasCodesForThem) {
  Caller();
  PipeWriteAdding("|$C81E1Ered |%0000AAon blue|07.");
  EXPECT_EQ(Fake().output, "\x1b[0;31m\x1b[40m\x1b[1;200;30;30tred \x1b[44m\x1b[0;0;0;170ton blue\x1b[0;37m\x1b[44m.");
  EXPECT_EQ(ShownWidth("|$C81E1Ered |%0000AAon blue|07."), 12u);
  EXPECT_EQ(PadRight("|$C81E1Eab", 4), "|$C81E1Eab  ");
  // Not a code in the plain language, nor cut short.
  Caller();
  PipeWrite("|$C81E1E");
  PipeWriteAdding("|$C81E");
  EXPECT_EQ(Fake().output, "|$C81E1E|$C81E");
}

}  // namespace
