// UTF-8 callers: CP437 sent as UTF-8 and typed UTF-8 read as CP437, the
// console's cursor unchanged by either, and the probe that asks the
// caller's terminal which it speaks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <doorkit/console.h>
#include <doorkit/input.h>
#include <doorkit/output.h>
#include <doorkit/session.h>
#include <doorkit/testing.h>

#include "scripted_caller.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

// Bytes 0x80 to 0xFF of code page 437, as a PC shows them.
const std::string_view highHalf =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The UTF-8 characters of `text`, one string each.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.emplace_back(text.substr(i, n));
    i += n;
  }
  return characters;
}

FakeWorld& Utf8Caller() {
  FakeWorld& world = UseFakePlatform();
  world.SetTimeOfDay(10, 0, 0);
  StartSessionClock(60);
  ConsoleSetUtf8(true);
  return world;
}

TEST(Utf8Caller, EveryCp437ByteGoesOutAsItsCharacterAndComesBackAsItsByte) {
  const std::vector<std::string> characters = Characters(highHalf);
  ASSERT_EQ(characters.size(), 128u);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string& character = characters[static_cast<std::size_t>(byte - 0x80)];
    FakeWorld& world = Utf8Caller();
    const char c = static_cast<char>(byte);
    RawWrite(std::string_view(&c, 1));
    EXPECT_EQ(world.output, character) << byte;
    EXPECT_EQ(ConsoleWhereX(), 2) << byte;
    world.Type(character);
    EXPECT_EQ(GetKey(), byte) << character;
  }
}

TEST(Utf8Caller, SequencesLineEndsAndTheCursorAreAsForACp437Caller) {
  const std::string text = "\x1b[1;33m\xC9\xCD\xCD\xBB\r\n\xBA\x1b[5C\xB0\xB1\xB2\xDB";
  FakeWorld& cp437 = UseFakePlatform();
  RawWrite(text);
  const std::string asBytes = cp437.output;
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  const std::uint8_t attr = ConsoleAttr;
  FakeWorld& world = Utf8Caller();
  RawWrite(text);
  EXPECT_EQ(world.output, "\x1b[1;33m╔══╗\r\n║\x1b[5C░▒▓█");
  EXPECT_EQ(asBytes, text);
  EXPECT_EQ(ConsoleWhereX(), x);
  EXPECT_EQ(ConsoleWhereY(), y);
  EXPECT_EQ(ConsoleAttr, attr);
  // The control range's bytes stay controls, and ASCII stays ASCII.
  world.ClearOutput();
  RawWrite("a\x07\x08" "b");
  EXPECT_EQ(world.output, "a\x07\x08" "b");
}

TEST(Utf8Caller, TypedCharactersWithoutACp437ByteOrBrokenAreNoKeys) {
  struct Case {
    const char* name;
    std::string typed;
  };
  const Case cases[] = {
      {"a character CP437 lacks (the euro sign)", "\xE2\x82\xAC"},
      {"a glyph of the control range (a smiling face)", "\xE2\x98\xBA"},
      {"a continuation byte alone", "\xA9"},
      {"a lead byte cut short", "\xC3"},
      {"an overlong slash", "\xC0\xAF"},
      {"an overlong e-acute", "\xE0\x83\xA9"},
      {"a surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"a byte that never begins a character", "\xFF"},
  };
  for (const Case& c : cases) {
    FakeWorld& world = Utf8Caller();
    world.Type(c.typed + "z");
    EXPECT_EQ(GetKey(), 'z') << c.name;
  }
  // A character whose bytes arrive in two reads is one key.
  FakeWorld& world = Utf8Caller();
  world.Type("\xC3");
  world.TypeAt(0.5, "\xA9");
  EXPECT_EQ(GetKey(), 0x82);
}

TEST(Utf8Caller, AnEditedLineKeepsOneCp437BytePerCharacter) {
  const std::string allowed = std::string("abcdefghijklmnopqrstuvwxyzDZ ") + "\x89\x82\x81";
  FakeWorld& world = Utf8Caller();
  world.Type("Zoë Dupré\x7f\x7f\xC3\xA9\xC3\xBC\r");
  const Text line = GetLine(0, 30, allowed, "");
  EXPECT_EQ(std::string(line), "Zo\x89 Dup\x82\x81");
  // The caller saw each character echoed as typed, and erased one column
  // at a time.
  EXPECT_EQ(world.output, "Zoë Dupré\b \b\b \béü\r\n");
}

// Answers a cursor position request as a terminal would.
TEST(Probe, TellsAUtf8TerminalFromACp437OneAndFromOneThatNeverAnswers) {
  struct Terminal {
    const char* name;
    std::string answer;
    ConsoleCharset told;
  };
  const Terminal terminals[] = {
      {"UTF-8", "\x1b[5;2R", ConsoleCharset::utf8},
      {"CP437", "\x1b[5;3R", ConsoleCharset::cp437},
      {"silent", "", ConsoleCharset::unknown},
      {"an answer of another column", "\x1b[5;9R", ConsoleCharset::unknown},
  };
  for (const Terminal& t : terminals) {
    FakeWorld& world = UseFakePlatform();
    ConsoleGotoXY(7, 5);
    world.ClearOutput();
    AnswerProbesWith(t.answer);
    EXPECT_EQ(ConsoleProbeCharset(300), t.told) << t.name;
    // Its three columns blanked, the cursor back where it was, no mode
    // changed, and a silent terminal waited for no longer than asked.
    EXPECT_TRUE(world.output.starts_with("\r\xC3\xA9\x1b[c\x1b[6n")) << t.name;
    EXPECT_TRUE(world.output.ends_with("\r   \x1b[5;7H")) << t.name;
    EXPECT_EQ(ConsoleWhereX(), 7);
    EXPECT_FALSE(ConsoleUtf8());
    EXPECT_LE(world.monotonicNs, 300'000'000) << t.name;
  }
}

TEST(Probe, KeysTypedAroundTheAnswerAreKept) {
  FakeWorld& world = UseFakePlatform();
  world.onWrite = [] {
    if (Fake().output.ends_with("\x1b[6n")) Fake().Type("ab\x1b[12;2Rc");
  };
  EXPECT_EQ(ConsoleProbeCharset(), ConsoleCharset::utf8);
  world.onWrite = nullptr;
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(GetKey(), 'c');
}

// What the terminal sends, and when: the probe's answer is the terminal's
// whatever its length, and never swallows a key the caller typed.
TEST(Probe, TheAnswerIsTheTerminalsWhateverItsLengthAndTheCallersKeysAreKept) {
  const std::string longRow = "\x1b[" + std::string(40, '7') + ";2R";
  struct Case {
    const char* name;
    std::vector<SentAfterProbe> sent;
    ConsoleCharset told;
    std::vector<int> keys;  // what the door reads after the probe
  };
  const Case cases[] = {
      {"a 40-digit row", {{0, longRow}}, ConsoleCharset::utf8, {'z'}},
      {"a 40-digit row in pieces", {{0, longRow.substr(0, 20)}, {0.001, longRow.substr(20)}},
       ConsoleCharset::utf8, {'z'}},
      {"a lone ESC just before the answer", {{0, "\x1b\x1b[5;2R"}}, ConsoleCharset::utf8, {27, 'z'}},
      {"a lone ESC, then the answer in a read of its own", {{0, "\x1b"}, {0.002, "\x1b[5;3R"}},
       ConsoleCharset::cp437, {27, 'z'}},
      {"a key sequence before the answer", {{0, "\x1b[A\x1b[5;2R"}}, ConsoleCharset::utf8, {0, 72, 'z'}},
      {"a 40-digit answer 0.8 s late", {{0.8, longRow}}, ConsoleCharset::unknown, {'z'}},
      {"a late answer of ordinary length", {{0.8, "\x1b[5;2R"}}, ConsoleCharset::unknown, {'z'}},
      // Typed by hand, 50 ms a key: keys, every one.
      {"ESC [ 5 ; 2 R typed after the probe",
       {{0.6, "\x1b"}, {0.65, "["}, {0.7, "5"}, {0.75, ";"}, {0.8, "2"}, {0.85, "R"}},
       ConsoleCharset::unknown, {27, '[', '5', ';', '2', 'R', 'z'}},
  };
  for (const Case& c : cases) {
    UseFakePlatform();
    AnswerProbesWith(c.sent);
    EXPECT_EQ(ConsoleProbeCharset(), c.told) << c.name;
    EXPECT_EQ(KeysUpToZ(), c.keys) << c.name;
  }
}

}  // namespace

namespace {

TEST(AsciiStandIns, GiveAPlainCallerAsciiForEveryCp437Graphic) {
  UseFakePlatform();
  ConsoleSetAsciiStandIns(true);
  EXPECT_TRUE(ConsoleAsciiStandIns());
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  RawWrite(high);
  const std::string sent = Fake().TakeOutput();
  ASSERT_EQ(sent.size(), 128u) << "one column, one byte each";
  for (char c : sent) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(static_cast<unsigned char>(c));
  // The box, shade and accent bytes a door draws most.
  RawWrite("\xDA\xC4\xBF\xB3\xC9\xCD\xBB\xBA\xB0\xB1\xB2\xDB \x82\x81\xA4\x9A");
  EXPECT_EQ(Fake().TakeOutput(), "+-+|+=+|.:## eunU");
  EXPECT_EQ(ConsoleWhereX(), 1 + 128 % 80 + 17);
}

TEST(AsciiStandIns, LeaveAnsiCallersAndUtf8ModeAlone) {
  const struct {
    const char* name;
    int emulation;
    bool utf8;
    std::string sent;
  } cases[] = {
      {"plain", 0, false, "+-+"},
      {"ANSI", 1, false, "\xDA\xC4\xBF"},
      {"plain, UTF-8", 0, true, "┌─┐"},
  };
  for (const auto& c : cases) {
    UseFakePlatform();
    Session.emulation = static_cast<std::uint8_t>(c.emulation);
    ConsoleSetAsciiStandIns(true);
    ConsoleSetUtf8(c.utf8);
    RawWrite("\xDA\xC4\xBF");
    EXPECT_EQ(Fake().TakeOutput(), c.sent) << c.name;
  }
  UseFakePlatform();
  RawWrite("\xDA");
  EXPECT_EQ(Fake().TakeOutput(), "\xDA") << "off unless chosen";
  ConsoleSetAsciiStandIns(true);
  ConsoleSetAsciiStandIns(false);
  RawWrite("\xDA");
  EXPECT_EQ(Fake().TakeOutput(), "\xDA") << "and off again";
}

}  // namespace
