// The pipe-code reader: what it reads from text, and the same from text in
// any pieces.
#include <gtest/gtest.h>

#include <string>

#include "io/pipe_codes.h"

using doorkit::detail::PipeCodeReader;
using doorkit::detail::PipeToken;

namespace {

// The tokens as text: colours as "<f12>", "<b3>", clears "<CL>", line ends
// "<CR>".
std::string Spell(PipeToken token) {
  switch (token.kind) {
    case PipeToken::Kind::text:
      return std::string(1, static_cast<char>(token.value));
    case PipeToken::Kind::foreground:
      return "<f" + std::to_string(token.value) + ">";
    case PipeToken::Kind::background:
      return "<b" + std::to_string(token.value) + ">";
    case PipeToken::Kind::clear:
      return "<CL>";
    case PipeToken::Kind::lineEnd:
      return "<CR>";
    case PipeToken::Kind::attribute:
      return "<a" + std::to_string(token.value) + ">";
    case PipeToken::Kind::rgbForeground:
    case PipeToken::Kind::rgbBackground:
      return std::string(token.kind == PipeToken::Kind::rgbForeground ? "<rgb " : "<RGB ") +
             std::to_string(token.rgb[0]) + "," + std::to_string(token.rgb[1]) + "," + std::to_string(token.rgb[2]) + ">";
  }
  return "?";
}

std::string ReadInPieces(std::string_view text, std::size_t pieceLength, bool attributeCodes = false) {
  std::string read;
  const auto spell = [&read](PipeToken token) { read += Spell(token); };
  PipeCodeReader reader;
  reader.attributeCodes = attributeCodes;
  for (std::size_t i = 0; i < text.size(); i += pieceLength) reader.Read(text.substr(i, pieceLength), spell);
  reader.Finish(spell);
  return read;
}

TEST(PipeCodeReader, ReadsTheLanguageWholeAndInAnyPieces) {
  struct Case {
    const char* text;
    const char* read;
  } cases[] = {
      {"|14Hi|17!", "<f14>Hi<b1>!"},
      {"|00|15|16|23", "<f0><f15><b0><b7>"},
      {"|24|99", "|24|99"},                 // past the background colours: text
      {"a|CLb|CRc", "a<CL>b<CR>c"},
      {"|cl|Cx|", "|cl|Cx|"},               // codes are upper case; a last bar is text
      {"||12", "|<f12>"},                   // the second bar begins the code
      {"|1|12", "|1<f12>"},                 // a bar among the two bytes begins its own
      {"|1", "|1"}, {"|", "|"}, {"||", "||"},
      {"|9", "|9"}, {"5|0", "5|0"},
      {"|#1E", "|#1E"},                     // no attribute codes in this language
      {"|$FF8000", "|$FF8000"},             // nor RGB codes
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    for (std::size_t piece = 1; piece <= text.size(); ++piece)
      EXPECT_EQ(ReadInPieces(text, piece), c.read) << '"' << text << "\" in pieces of " << piece;
  }
}

TEST(PipeCodeReader, ReadsAttributeCodesWhereAskedWholeAndInAnyPieces) {
  struct Case {
    const char* text;
    const char* read;
  } cases[] = {
      {"|#1Ex", "<a30>x"},
      {"|#7f|#00", "<a127><a0>"},           // either case
      {"|#8E", "|#8E"},                     // a background past 7: text
      {"|#1G", "|#1G"},                     // no hexadecimal digit
      {"|#1|14", "|#1<f14>"},               // a bar among the bytes begins its own
      {"|#|#1", "|#|#1"}, {"|#", "|#"}, {"|#1", "|#1"},
      {"|14|17", "<f14><b1>"},              // the other codes as ever
      {"|$FF8000x|%0a0B0cy", "<rgb 255,128,0>x<RGB 10,11,12>y"},
      {"|$FF80", "|$FF80"}, {"|$", "|$"},   // cut short: text
      {"|$FF80G0", "|$FF80G0"},             // no hexadecimal digit
      {"|$FF|14", "|$FF<f14>"},             // a bar among the digits begins its own
      {"|$|%000000", "|$<RGB 0,0,0>"},
      {"|#1|$123456", "|#1<rgb 18,52,86>"},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    for (std::size_t piece = 1; piece <= text.size(); ++piece)
      EXPECT_EQ(ReadInPieces(text, piece, true), c.read) << '"' << text << "\" in pieces of " << piece;
  }
}

}  // namespace
