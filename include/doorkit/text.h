// Fixed-capacity byte strings.
//
// Every text the kit keeps or passes on is a byte string with a maximum
// length: 255 bytes in general, 30 for the caller's names. Storing a longer
// value keeps its first bytes, so truncation is the type's own rule and no
// caller has to remember it. Nothing here allocates.
//
// A Text works with the standard strings: it is made from, assigned from
// and compared with anything that converts to std::string_view (a
// std::string, a literal, another Text); it converts to std::string_view
// and to std::string; its storage always ends in a NUL, so c_str() (and
// data()) can go to C functions; and it prints to a std::ostream.
#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#pragma GCC visibility push(default)

namespace doorkit {

template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity > 0 && Capacity <= 255);

  // What a text can be made from: anything that is a string_view.
  template <typename S>
  static constexpr bool textLike =
      std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, BoundedText>;

 public:
  constexpr BoundedText() = default;
  // Copies carry only the bytes in use.
  constexpr BoundedText(const BoundedText& other) { Assign(other.View()); }
  constexpr BoundedText& operator=(const BoundedText& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  template <typename S>
    requires textLike<S>
  constexpr BoundedText(const S& text) {
    Assign(std::string_view(text));
  }
  template <typename S>
    requires textLike<S>
  constexpr BoundedText& operator=(const S& text) {
    Assign(std::string_view(text));
    return *this;
  }

  constexpr void Assign(std::string_view text) {
    length = 0;
    Append(text);
  }

  // Appends as much of `text` as still fits.
  constexpr void Append(std::string_view text) {
    std::size_t room = Capacity - length;
    std::size_t count = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < count; ++i) bytes[length + i] = text[i];
    length += count;
    bytes[length] = '\0';
  }
  constexpr void Append(char c) {
    if (length < Capacity) bytes[length++] = c;
    bytes[length] = '\0';
  }
  constexpr BoundedText& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  constexpr BoundedText& operator+=(char c) {
    Append(c);
    return *this;
  }

  constexpr void RemoveLast() {
    if (length > 0) bytes[--length] = '\0';
  }
  constexpr void Clear() { bytes[length = 0] = '\0'; }
  // Keeps the first `count` bytes.
  constexpr void Truncate(std::size_t count) {
    if (count < length) bytes[length = count] = '\0';
  }

  constexpr std::string_view View() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return View(); }
  operator std::string() const { return std::string(View()); }

  constexpr std::size_t size() const { return length; }
  constexpr bool empty() const { return length == 0; }
  // Both end in a NUL (a NUL inside the text ends it early for C).
  constexpr const char* data() const { return bytes; }
  constexpr const char* c_str() const { return bytes; }
  constexpr const char* begin() const { return bytes; }
  constexpr const char* end() const { return bytes + length; }
  constexpr char operator[](std::size_t i) const { return bytes[i]; }
  constexpr char back() const { return bytes[length - 1]; }
  static constexpr std::size_t capacity() { return Capacity; }

  friend constexpr bool operator==(const BoundedText& a, std::string_view b) {
    return a.View() == b;
  }

 private:
  char bytes[Capacity + 1]{};
  std::size_t length = 0;
};

template <std::size_t N, std::size_t M>
constexpr bool operator==(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a.View() == b.View();
}

template <typename CharTraits, std::size_t N>
std::basic_ostream<char, CharTraits>& operator<<(std::basic_ostream<char, CharTraits>& out,
                                                 const BoundedText<N>& text) {
  return out << text.View();
}

// The first `count` bytes of `text` (all of it when shorter), and the
// bytes from `start` on. Unlike string_view::substr they never throw, so the
// kit needs nothing of the C++ runtime library.
constexpr std::string_view Prefix(std::string_view text, std::size_t count) {
  return {text.data(), count < text.size() ? count : text.size()};
}
constexpr std::string_view Slice(std::string_view text, std::size_t start, std::size_t count) {
  if (start > text.size()) start = text.size();
  return Prefix({text.data() + start, text.size() - start}, count);
}

// Text of at most 255 bytes: the kit's general string.
using Text = BoundedText<255>;
// The caller's real name and alias.
using NameText = BoundedText<30>;

// Joining. A join with a Text on either side gives a std::string that
// keeps every byte: "|14Hello, " + Session.aliasName + '!' is the whole
// text, however long. Storing it in a Text (or passing it where a Text is
// taken) is where it is cut, to the first 255 bytes; Text's own += cuts
// there too, by its capacity.
template <std::size_t N>
std::string operator+(const BoundedText<N>& a, std::string_view b) {
  std::string joined(a.View());
  joined.append(b);
  return joined;
}
template <std::size_t N, std::size_t M>
std::string operator+(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a + b.View();
}
template <std::size_t N>
std::string operator+(const BoundedText<N>& a, char b) {
  std::string joined(a.View());
  joined += b;
  return joined;
}
template <std::size_t N>
std::string operator+(std::string_view a, const BoundedText<N>& b) {
  std::string joined(a);
  joined.append(b.View());
  return joined;
}
template <std::size_t N>
std::string operator+(const char* a, const BoundedText<N>& b) {
  return std::string_view(a) + b;
}
template <std::size_t N>
std::string operator+(const std::string& a, const BoundedText<N>& b) {
  return std::string_view(a) + b;
}
template <std::size_t N>
std::string operator+(char a, const BoundedText<N>& b) {
  std::string joined(1, a);
  joined.append(b.View());
  return joined;
}

// Appends `value` in decimal, with "-" before a negative value.
template <std::size_t N>
constexpr void AppendDecimal(BoundedText<N>& text, long long value) {
  char digits[20];
  int count = 0;
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value)
                : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
}

// ---- Numbers and case ----

// Text to a signed 32-bit number: blanks and tabs first, an optional sign,
// an optional "$" (hexadecimal) or "%" (binary), then nothing but digits of
// that base. Anything else, and any value that does not fit, gives 0.
std::int32_t StrToInt(std::string_view text);

// A copy with "a" to "z" in upper case; every other byte unchanged.
Text UpperString(std::string_view text);

// LowerChar turns "A" to "Z" into small letters, UpperChar "a" to "z"
// into capitals; every other byte stays as it is.
std::uint8_t LowerChar(std::uint8_t c);
std::uint8_t UpperChar(std::uint8_t c);

}  // namespace doorkit

#pragma GCC visibility pop
