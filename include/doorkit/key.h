// A key as the caller pressed it: one value, decoded once from the link's
// bytes and handed unchanged to every block and to the door.
//
// A character key carries its byte: CP437, where a UTF-8 caller's typing
// has already been turned into its byte, and DEL comes as Backspace (8). A
// special key (the cursor and editing keys, the function keys) is a value
// of its own, named by its PC scan code: keyUp is no letter "H". GetKey
// (input.h) gives the byte-and-flag form of earlier doors over the same
// value.
#pragma once

#include "language.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// A set of byte values.
struct ByteSet {
  std::uint64_t words[4] = {};

  constexpr bool Contains(std::uint8_t value) const {
    return (words[value >> 6] >> (value & 63)) & 1;
  }
  constexpr void Add(std::uint8_t value) {
    words[value >> 6] |= std::uint64_t{1} << (value & 63);
  }
  constexpr void Remove(std::uint8_t value) {
    words[value >> 6] &= ~(std::uint64_t{1} << (value & 63));
  }
  constexpr bool Empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};

// The mouse's buttons, as a click names them.
enum class MouseButton : std::uint8_t { left, middle, right };

class Key {
 public:
  // No key: what a wait gives when its time ran out.
  constexpr Key() = default;
  static constexpr Key Char(std::uint8_t byte) { return Key(charFlag | byte); }
  static constexpr Key Special(std::uint8_t scanCode) { return Key(specialFlag | scanCode); }
  // A press of a mouse button at a cell (column and row from 1; up to 1023
  // and 511), where the door has turned the mouse on (ConsoleSetMouse).
  static constexpr Key Click(MouseButton button, int column, int row) {
    const auto clamp = [](int v, int most) { return static_cast<std::uint32_t>(v < 1 ? 1 : v > most ? most : v); };
    return Key(clickFlag | static_cast<std::uint32_t>(button) << 11 | clamp(column, 1023) << 13 | clamp(row, 511) << 23);
  }

  constexpr bool IsChar() const { return (code & charFlag) != 0; }
  constexpr bool IsSpecial() const { return (code & specialFlag) != 0; }
  constexpr bool IsClick() const { return (code & clickFlag) != 0; }
  constexpr explicit operator bool() const { return code != 0; }
  // The character's byte, or the special key's scan code (0 for a click).
  constexpr std::uint8_t Byte() const { return static_cast<std::uint8_t>(code & 0xFF); }
  // A click's button and cell.
  constexpr MouseButton Button() const { return static_cast<MouseButton>(code >> 11 & 3); }
  constexpr int Column() const { return static_cast<int>(code >> 13 & 1023); }
  constexpr int Row() const { return static_cast<int>(code >> 23 & 511); }
  // One number per key, for a switch: case keyUp.Code().
  constexpr std::uint32_t Code() const { return code; }

  friend constexpr bool operator==(Key, Key) = default;

 private:
  static constexpr std::uint32_t charFlag = 0x100;
  static constexpr std::uint32_t specialFlag = 0x200;
  static constexpr std::uint32_t clickFlag = 0x400;
  constexpr explicit Key(std::uint32_t value) : code(value) {}
  std::uint32_t code = 0;
};

inline constexpr Key keyBackspace = Key::Char(8);
inline constexpr Key keyTab = Key::Char(9);
inline constexpr Key keyEnter = Key::Char(13);
inline constexpr Key keyEscape = Key::Char(27);
inline constexpr Key keyShiftTab = Key::Special(15);
inline constexpr Key keyHome = Key::Special(71);
inline constexpr Key keyUp = Key::Special(72);
inline constexpr Key keyPageUp = Key::Special(73);
inline constexpr Key keyLeft = Key::Special(75);
inline constexpr Key keyRight = Key::Special(77);
inline constexpr Key keyEnd = Key::Special(79);
inline constexpr Key keyDown = Key::Special(80);
inline constexpr Key keyPageDown = Key::Special(81);
inline constexpr Key keyInsert = Key::Special(82);
inline constexpr Key keyDelete = Key::Special(83);
// F1 to F10 are scan codes 59 to 68, F11 and F12 133 and 134.
constexpr Key FunctionKey(int number) {
  return Key::Special(static_cast<std::uint8_t>(number <= 10 ? 58 + number : 122 + number));
}

// A set of keys: the keys that end a block, a door's hot keys.
class KeySet {
 public:
  constexpr KeySet() = default;
  constexpr KeySet(std::initializer_list<Key> keys) {
    for (Key key : keys) Add(key);
  }
  // Each character of `characters`, a letter in both its cases.
  static constexpr KeySet Letters(std::string_view characters) {
    KeySet set;
    for (char c : characters) {
      const auto byte = static_cast<std::uint8_t>(c);
      set.Add(Key::Char(byte));
      if (byte >= 'a' && byte <= 'z') set.Add(Key::Char(static_cast<std::uint8_t>(byte - 32)));
      if (byte >= 'A' && byte <= 'Z') set.Add(Key::Char(static_cast<std::uint8_t>(byte + 32)));
    }
    return set;
  }

  // Keys alone: a click is in no set.
  constexpr void Add(Key key) {
    if (key && !key.IsClick()) (key.IsChar() ? characters : specials).Add(key.Byte());
  }
  constexpr bool Contains(Key key) const {
    return key && !key.IsClick() && (key.IsChar() ? characters : specials).Contains(key.Byte());
  }
  constexpr bool Empty() const { return characters.Empty() && specials.Empty(); }

 private:
  ByteSet characters;
  ByteSet specials;
};

}  // namespace doorkit

#pragma GCC visibility pop
