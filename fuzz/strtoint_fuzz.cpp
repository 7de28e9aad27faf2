// StrToInt against a plain reading of its rules with wide arithmetic.
#include <cstdint>
#include <string_view>

#include <doorkit/dropfile.h>
#include "fuzz_support.h"

using namespace doorkit;
using namespace doorkit::test;

namespace {

std::int64_t Reference(std::string_view text) {
  // Only the first 255 bytes count, so a bad character after them changes nothing.
  if (text.size() > 255) text = text.substr(0, 255);
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  // The sign comes before the base mark: "-$10" gives -16, while "$-10" gives 0 because '-' is no
  // digit.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') base = 16, ++i;
  else if (i < text.size() && text[i] == '%') base = 2, ++i;
  if (i == text.size()) return 0;
  __int128 value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    // The 99 is above every base, so one foreign character, even a trailing blank, makes the whole
    // text 0.
    if (digit >= base) return 0;
    value = value * base + digit;
    // Leaving here keeps up to 255 digits from overflowing even 128 bits.
    if (value > (__int128{1} << 40)) return 0;  // far beyond any answer
  }
  if (base == 10) {
    // The sign goes on before the range check, so -2147483648 passes and 2147483648 gives 0.
    __int128 signedValue = negative ? -value : value;
    if (signedValue > INT32_MAX || signedValue < INT32_MIN) return 0;
    return static_cast<std::int64_t>(signedValue);
  }
  if (value > 0xFFFFFFFF) return 0;
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // Hex and binary are 32-bit patterns, negated with wraparound: "$FFFFFFFF" gives -1 and
  // "-$FFFFFFFF" gives 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return FuzzStart(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(StrToInt(text) == Reference(text));
  return 0;
}
