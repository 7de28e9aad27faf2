// Fixed-capacity byte strings.
//
// Every text the kit keeps or passes on is a byte string with a maximum
// length: 255 bytes in general, 30 for the caller's names. Storing a longer
// value keeps its first bytes, so truncation is the type's own rule and no
// caller has to remember it. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity > 0 && Capacity <= 255);

 public:
  constexpr BoundedText() = default;
  // Copies carry only the bytes in use.
  constexpr BoundedText(const BoundedText& other) { Assign(other.View()); }
  constexpr BoundedText& operator=(const BoundedText& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  constexpr BoundedText(std::string_view text) { Assign(text); }
  constexpr BoundedText(const char* text) { Assign(std::string_view(text)); }
  template <std::size_t Other>
  constexpr BoundedText(const BoundedText<Other>& text) {
    Assign(text.View());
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
  }
  constexpr void Append(char c) {
    if (length < Capacity) bytes[length++] = c;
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
    if (length > 0) --length;
  }
  constexpr void Clear() { length = 0; }
  // Keeps the first `count` bytes.
  constexpr void Truncate(std::size_t count) {
    if (count < length) length = count;
  }

  constexpr std::string_view View() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return View(); }

  constexpr std::size_t size() const { return length; }
  constexpr bool empty() const { return length == 0; }
  constexpr const char* data() const { return bytes; }
  constexpr const char* begin() const { return bytes; }
  constexpr const char* end() const { return bytes + length; }
  constexpr char operator[](std::size_t i) const { return bytes[i]; }
  constexpr char back() const { return bytes[length - 1]; }
  static constexpr std::size_t capacity() { return Capacity; }

  friend constexpr bool operator==(const BoundedText& a, std::string_view b) {
    return a.View() == b;
  }

 private:
  char bytes[Capacity]{};
  std::size_t length = 0;
};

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

// Concatenation, cut at 255 bytes:  Text("|14Hello, ") + Session.aliasName
// and  "|14Hello, " + Session.aliasName  both give a Text.
template <std::size_t N>
Text operator+(const BoundedText<N>& a, std::string_view b) {
  Text joined = a;
  joined.Append(b);
  return joined;
}
template <std::size_t N>
Text operator+(const char* a, const BoundedText<N>& b) {
  Text joined = a;
  joined.Append(b.View());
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
