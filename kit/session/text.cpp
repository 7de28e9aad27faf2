// The text helpers that are no template: numbers read from text, and case.
#include "doorkit/text.h"

#include "session/internal.h"

namespace doorkit {

namespace {

// The 99 is above any base used here, so the caller's one test against the base refuses both a
// non-digit and a digit too large, such as '2' in binary.
int DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

}  // namespace

// The text must be a number to its end: "12 " gives 0, as does anything else malformed or out of
// range, so a caller cannot tell these from a real "0".
std::int32_t StrToInt(std::string_view text) {
  text = Prefix(text, 255);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == '%')) {
    base = text[i] == '$' ? 16 : 2;
    ++i;
  }
  if (i == text.size()) return 0;

  // Decimal values may reach 2^31 (for -2147483648); hexadecimal and binary
  // ones are bit patterns of up to 32 bits.
  const unsigned long long limit = base == 10 ? 2147483648ull : 0xFFFFFFFFull;
  unsigned long long value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(static_cast<unsigned char>(text[i]));
    if (digit >= static_cast<int>(base)) return 0;
    value = value * base + static_cast<unsigned>(digit);
    // Tested at each digit, so value stays within 32 bits before the next multiplication and
    // cannot overflow its 64.
    if (value > limit) return 0;
  }
  if (base == 10 && !negative && value > 2147483647ull) return 0;
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // Negated unsigned, where wrapping is defined: 2147483648 maps to itself and converts to
  // -2147483648, while "-$FFFFFFFF" gives 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

Text UpperString(std::string_view text) {
  Text upper;
  for (char c : Prefix(text, 255))
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

std::uint8_t LowerChar(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

std::uint8_t UpperChar(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

// Equal sizes are settled first, so one index serves both; bytes outside the ASCII letters must
// match exactly.
bool detail::SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(static_cast<std::uint8_t>(a[i])) != UpperChar(static_cast<std::uint8_t>(b[i]))) return false;
  return true;
}

}  // namespace doorkit
