// Text with the standard strings: made from them, converted to them, joined,
// printed, handed to C; always within its capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include <doorkit/session.h>
#include <doorkit/datetime.h>
#include <doorkit/testing.h>
#include <doorkit/text.h>

using namespace doorkit;

namespace {

// Each row keeps its work in a callable that returns a std::string by value, so rows that build
// Text, NameText or whole sessions can share one comparison, and no result refers to a local that
// has ended.
struct TextCase {
  const char* name;
  std::function<std::string()> result;
  std::string expected;
};

// The table is built before main, but the lambdas run only when EveryCase calls result(), so a
// failing conversion shows up under its row's name and not during start-up.
const TextCase textCases[] = {
    {"a shorter value after a longer one, through data()",
     [] {
       // The order matters: "hi" must bring its own terminator. If the NUL were not written after
       // the shorter value, %s would run on into the old bytes and print "[hillo]".
       Text t = "hello";
       t = "hi";
       char printed[32];
       std::snprintf(printed, sizeof printed, "[%s]", t.data());
       return std::string(printed);
     },
     "[hi]"},
    {"c_str() after a value is cut, and after RemoveLast",
     [] {
       // A NameText holds 30 bytes, so the 40 are cut to 30 and RemoveLast leaves 29. c_str() has
       // to end at the new length each time, not at the capacity.
       NameText name = std::string(40, 'n');
       name.RemoveLast();
       return std::string(name.c_str());
     },
     std::string(29, 'n')},
    {"a std::string from a Text", [] { std::string s = Text("abc"); return s; }, "abc"},
    {"a std::string from a function's Text",
     [] {
       // The lambda's Text is a temporary that dies at the end of the statement; s must own a copy
       // of the bytes to be valid on the return.
       auto line = [] { return Text("typed"); };
       std::string s = line();
       return s;
     },
     "typed"},
    {"a Text from a std::string",
     [] {
       Text t = std::string("from a string");
       return std::string(t);
     },
     "from a string"},
    {"a field assigned a std::string keeps its first 30 bytes",
     [] {
       DoorSession session;
       // The 40 bytes are longer than the field on purpose: the assignment neither fails nor
       // reports, it just drops the last 10.
       const std::string longName(40, 'x');
       session.aliasName = longName;
       return std::string(session.aliasName);
     },
     std::string(30, 'x')},
    {"a field assigned a std::string_view",
     [] {
       DoorSession session;
       session.bbsName = std::string_view("Vornel BBS");
       return std::string(session.bbsName);
     },
     "Vornel BBS"},
    {"printed to an ostream",
     [] {
       NameText alias = "jcaller";
       std::ostringstream out;
       out << '<' << alias << '>';
       return out.str();
     },
     "<jcaller>"},
    {"Text + char", [] { return std::string(Text("abc") + 'x'); }, "abcx"},
    {"char + Text", [] { return std::string('x' + Text("abc")); }, "xabc"},
    {"std::string + Text gives a std::string, uncut",
     [] {
       // 250 + 10 bytes pass the 255 that a Text holds, so a join made in a Text would lose five
       // digits. The size in front and the tail from 248 on, two 's' and all ten digits, show that
       // nothing is lost.
       std::string s = std::string(250, 's') + Text("0123456789");
       return std::to_string(s.size()) + s.substr(248);
     },
     "260ss0123456789"},
    {"Text + std::string keeps every byte",
     [] { return std::to_string((Text("abc") + std::string(300, 'z')).size()); }, "303"},
    {"joins across 255 bytes keep every byte, whatever the sides",
     [] {
       // This one is filled to the last byte, so whatever is joined to it goes beyond a Text's
       // capacity.
       const Text full(std::string(255, 'a'));
       const NameText name = "jcaller";
       // The parts add up to 3 + 7 + 300 + 255 + 1 + 1 + 3 = 570. The chain is evaluated from the
       // left, so the very first join, a literal with a NameText, must already give something that
       // can grow past 255 bytes.
       const std::string joined = "|07" + name + std::string(300, 'z') + full + 'x' + Text("!") +
                                  "end";
       return std::to_string(joined.size()) + joined.substr(0, 10) + joined.substr(joined.size() - 6);
     },
     "570|07jcallerax!end"},
    {"stored in a Text, a join keeps its first 255 bytes",
     [] {
       // The join itself has 303 bytes; the cut comes only when it is stored. Positions 250 to 254
       // are then the last five, all 'z'.
       const Text stored = Text("abc") + std::string(300, 'z');
       return std::to_string(stored.size()) + std::string(stored.View().substr(250));
     },
     "255zzzzz"},
    {"literal + name + char", [] { return std::string("|14Hi, " + NameText("jane") + '!'); },
     "|14Hi, jane!"},
    {"Text + Text", [] { return std::string(Text("ab") + NameText("cd")); }, "abcd"},
    {"compared with std::string and with a Text of another capacity",
     [] {
       Text t = "same";
       NameText n = "same";
       // The first three comparisons must hold, with the std::string on either side and with
       // capacities that differ. The fourth must not, so an operator that always says "equal"
       // fails the row.
       return std::string(t == std::string("same") ? "y" : "n") + (std::string("same") == t ? "y" : "n") +
              (t == n ? "y" : "n") + (t == "other" ? "y" : "n");
     },
     "yyyn"},
    {"a std::string assigned a Text", [] {
       std::string s = "old";
       s = Text("new");
       s += NameText("er");
       return s;
     },
     "newer"},
};

TEST(TextWithStandardStrings, EveryCase) {
  for (const TextCase& c : textCases) EXPECT_EQ(c.result(), c.expected) << c.name;
}

// The date and time as text, from the clock in use: the fake one moves them.
TEST(DateAndTimeText, EveryLayoutFromTheClock) {
  // The fake platform has to be in place before its date and time are set, since TodayText and
  // NowText read whichever clock is in use.
  doorkit::test::UseFakePlatform();
  doorkit::test::Fake().SetDate(2026, 12, 25);
  // 53 seconds before midnight, so that the one-minute step further down crosses into the next
  // day.
  doorkit::test::Fake().SetTimeOfDay(23, 59, 7);
  const std::pair<DateLayout, const char*> layouts[] = {
      {DateLayout::iso, "2026-12-25"},      {DateLayout::usShort, "12/25/26"},
      {DateLayout::us, "12/25/2026"},       {DateLayout::european, "25/12/2026"},
      {DateLayout::dotted, "25.12.2026"},   {DateLayout::written, "Friday, 25 December 2026"},
  };
  for (const auto& [layout, text] : layouts) EXPECT_EQ(TodayText(layout), text);
  EXPECT_EQ(NowText(), "23:59");
  EXPECT_EQ(NowText(true), "23:59:07");
  // Past midnight, both turn.
  doorkit::test::Fake().monotonicNs += 60LL * 1'000'000'000;
  // Moving the monotonic counter moves the wall clock too: 23:59:07 plus 60 seconds is 00:00:07 on
  // the 26th, and the weekday goes from Friday to Saturday with it.
  EXPECT_EQ(TodayText(), "2026-12-26");
  EXPECT_EQ(TodayText(DateLayout::written), "Saturday, 26 December 2026");
  EXPECT_EQ(NowText(true), "00:00:07");
  // DateText and TimeText lay out the values they are handed and leave the clock alone, so the
  // fake date of 2026 has no part here. Single digits are padded, and the short layout keeps two
  // digits of the year.
  EXPECT_EQ(DateText({.year = 2027, .month = 1, .day = 5, .weekday = 2}, DateLayout::usShort), "01/05/27");
  EXPECT_EQ(TimeText({.hour = 7, .minute = 4, .second = 0}), "07:04");
}

TEST(LowerChar, ChangesOnlyCapitals) {
  EXPECT_EQ(LowerChar('A'), 'a');
  EXPECT_EQ(LowerChar('Z'), 'z');
  EXPECT_EQ(LowerChar('a'), 'a');
  // '@' and '[' are the direct neighbours of 'A' and 'Z', where a range check that is off by one
  // would show.
  EXPECT_EQ(LowerChar('@'), '@');
  EXPECT_EQ(LowerChar('['), '[');
  // A high byte must come back as 196; a result widened from a signed char would be -60 and fail
  // the comparison.
  EXPECT_EQ(LowerChar(0xC4), 0xC4);
}

}  // namespace
