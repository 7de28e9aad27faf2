#include "console/key_decoder.h"

#include "console/cp437.h"

namespace doorkit::detail {

namespace {

constexpr unsigned char esc = 0x1B;

// Terminal key sequences and the PC scan codes they stand for. `intro` is
// the byte after ESC; `number` is the first parameter of an ESC [ n ~
// sequence and is not looked at for the others, so that modified forms such
// as ESC [ 1 ; 5 A (Ctrl-Up) count as the plain key.
struct KeySequence {
  char intro;
  char final;
  std::uint8_t number;
  std::uint8_t scanCode;
};

constexpr KeySequence keySequences[] = {
    {'[', 'A', 0, 72},  // Up
    {'[', 'B', 0, 80},  // Down
    {'[', 'C', 0, 77},  // Right
    {'[', 'D', 0, 75},  // Left
    {'[', 'H', 0, 71},  // Home
    {'[', 'F', 0, 79},  // End
    {'[', 'K', 0, 79},  // End (ANSI.SYS)
    {'[', 'Z', 0, 15},  // Shift-Tab
    {'O', 'A', 0, 72},  // the same keys in application cursor mode
    {'O', 'B', 0, 80},
    {'O', 'C', 0, 77},
    {'O', 'D', 0, 75},
    {'O', 'H', 0, 71},
    {'O', 'F', 0, 79},
    {'O', 'P', 0, 59},  // F1 to F4
    {'O', 'Q', 0, 60},
    {'O', 'R', 0, 61},
    {'O', 'S', 0, 62},
    {'[', '~', 1, 71},  // Home
    {'[', '~', 2, 82},  // Insert
    {'[', '~', 3, 83},  // Delete
    {'[', '~', 4, 79},  // End
    {'[', '~', 5, 73},  // Page Up
    {'[', '~', 6, 81},  // Page Down
    {'[', '~', 7, 71},  // Home (rxvt)
    {'[', '~', 8, 79},  // End (rxvt)
    {'[', '~', 11, 59},  // F1 to F12
    {'[', '~', 12, 60},
    {'[', '~', 13, 61},
    {'[', '~', 14, 62},
    {'[', '~', 15, 63},
    {'[', '~', 17, 64},
    {'[', '~', 18, 65},
    {'[', '~', 19, 66},
    {'[', '~', 20, 67},
    {'[', '~', 21, 68},
    {'[', '~', 23, 133},
    {'[', '~', 24, 134},
};

enum class Match { key, click, unknown, incomplete, none };

struct Found {
  Match match = Match::none;
  std::size_t length = 0;
  std::uint8_t scanCode = 0;
  // A mouse report's button code (as the report gives it, less its 32 in
  // the older form) and cell; `report`: what is held is the start of one.
  int button = 0, column = 0, row = 0;
  bool report = false;
};

// A press of the left, middle or right button, no movement and no wheel:
// a click. A report of anything else (a release, a drag, the wheel) is
// dropped.
Found Report(int button, int column, int row, bool press, std::size_t length) {
  if (!press || (button & ~3) != 0 || (button & 3) == 3) return {Match::unknown, length};
  return {Match::click, length, 0, button & 3, column, row};
}

// A mouse report at p[0] (ESC [ already seen): xterm's SGR form, ESC [ <
// b ; x ; y M (a press) or m (a release), or the older form, ESC [ M and
// three bytes (32 plus the button, 3 a release; 33 plus the column and the
// row, from 0). Match::none where it is none.
Found MouseReport(const unsigned char* p, std::size_t count) {
  constexpr Found started{Match::incomplete, 0, 0, 0, 0, 0, true};
  if (count > 2 && p[2] == 'M') {
    if (count < 6) return started;
    return Report(p[3] - 32, p[4] - 32, p[5] - 32, (p[3] & 3) != 3, 6);
  }
  if (count < 3 || p[2] != '<') return {};
  int numbers[3] = {0, 0, 0};
  int n = 0;
  std::size_t i = 3;
  for (; i < count; ++i) {
    const unsigned char c = p[i];
    if (c >= '0' && c <= '9') {
      if (numbers[n] < 100000) numbers[n] = numbers[n] * 10 + (c - '0');
    } else if (c == ';' && n < 2) {
      ++n;
    } else {
      break;
    }
  }
  if (i == count) return count < KeyDecoder::capacity ? started : Found{};
  if (n != 2 || (p[i] != 'M' && p[i] != 'm')) return {};
  return Report(numbers[0], numbers[1], numbers[2], p[i] == 'M', i + 1);
}

Found Lookup(char intro, unsigned char final, int number, std::size_t length) {
  for (const KeySequence& entry : keySequences) {
    if (entry.intro != intro || static_cast<unsigned char>(entry.final) != final)
      continue;
    if (final == '~' && entry.number != number) continue;
    return {Match::key, length, entry.scanCode};
  }
  return {Match::unknown, length, 0};
}

// Reads the sequence that begins with the ESC at p[0].
Found MatchSequence(const unsigned char* p, std::size_t count) {
  if (count < 2) return {Match::incomplete};
  if (p[1] == 'O') {
    if (count < 3) return {Match::incomplete};
    if (p[2] < 0x40 || p[2] > 0x7E) return {};
    return Lookup('O', p[2], 0, 3);
  }
  if (p[1] != '[') return {};
  if (const Found report = MouseReport(p, count); report.match != Match::none) return report;
  std::size_t i = 2;
  int number = 0;
  bool firstParameter = true;
  while (i < count && p[i] >= 0x30 && p[i] <= 0x3F) {
    if (p[i] >= '0' && p[i] <= '9' && firstParameter) {
      if (number < 1000) number = number * 10 + (p[i] - '0');
    } else {
      firstParameter = false;
    }
    ++i;
  }
  while (i < count && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  // A sequence of any length is waited for while its bytes keep coming
  // (a terminal's report with a long number is one sequence, and no key);
  // one that fills the whole buffer can get no further and is no sequence.
  if (i >= count) return count < KeyDecoder::capacity ? Found{Match::incomplete} : Found{};
  if (p[i] < 0x40 || p[i] > 0x7E) return {};
  return Lookup('[', p[i], number, i + 1);
}

}  // namespace

namespace {

std::size_t FreeBytes(const KeyDecoder& keys) {
  return KeyDecoder::capacity - (keys.end - keys.start);
}

}  // namespace

std::size_t KeysRoom(const KeyDecoder& keys) {
  std::size_t room = FreeBytes(keys);
  return room >= KeyDecoder::readBlock || keys.start == keys.end ? room : 0;
}

void KeysAdd(KeyDecoder& keys, const char* bytes, std::size_t count,
             std::int64_t nowNs) {
  if (count > FreeBytes(keys)) count = FreeBytes(keys);
  if (count == 0) return;
  if (keys.end + count > KeyDecoder::capacity) {
    std::size_t kept = keys.end - keys.start;
    for (std::size_t i = 0; i < kept; ++i)
      keys.bytes[i] = keys.bytes[keys.start + i];
    keys.start = 0;
    keys.end = kept;
  }
  for (std::size_t i = 0; i < count; ++i)
    keys.bytes[keys.end + i] = static_cast<unsigned char>(bytes[i]);
  keys.end += count;
  keys.lastArrivalNs = nowNs;
}

namespace {

enum class Utf8 { character, broken, incomplete };

// The UTF-8 sequence at `bytes`: its code point and length, broken (its
// first byte is to be dropped), or incomplete (more bytes may complete it).
Utf8 DecodeUtf8(const unsigned char* bytes, std::size_t count, std::uint32_t& codePoint,
                std::size_t& length) {
  const unsigned char lead = bytes[0];
  std::uint32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    least = 0x10000;
  } else {
    return Utf8::broken;  // a continuation byte alone, C0, C1, F5 and up
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == count) return Utf8::incomplete;
    if ((bytes[i] & 0xC0) != 0x80) return Utf8::broken;
    codePoint = codePoint << 6 | (bytes[i] & 0x3F);
    // Overlong forms, surrogates and what lies past U+10FFFF are told by
    // their first two bytes already (the least the rest can make).
    if (i == 1) {
      const std::uint32_t top = codePoint << 6 * (length - 2);
      if (top < least) return Utf8::broken;
      if (length == 3 && top >= 0xD800 && top <= 0xDFFF) return Utf8::broken;
      if (length == 4 && top > 0x10FFFF) return Utf8::broken;
    }
  }
  return Utf8::character;
}

}  // namespace

bool KeysNext(KeyDecoder& keys, std::int64_t nowNs, bool inputEnded, Key& key) {
  while (keys.start < keys.end) {
    unsigned char b = keys.bytes[keys.start];
    if (keys.reportTail) [[unlikely]] {
      // What follows a report cut off: its numbers and its end.
      if ((b >= '0' && b <= '9') || b == ';' || b == 'M' || b == 'm') {
        ++keys.start;
        keys.reportTail = b != 'M' && b != 'm';
        continue;
      }
      keys.reportTail = false;
    }
    if (b == 0) {
      // Telnet sends CR NUL for Enter; a NUL is no key, and above all it
      // must not announce a scan code.
      ++keys.start;
      continue;
    }
    if (b >= 0x80 && keys.utf8) {
      std::uint32_t codePoint = 0;
      std::size_t length = 1;
      switch (DecodeUtf8(keys.bytes + keys.start, keys.end - keys.start, codePoint, length)) {
        case Utf8::incomplete:
          if (!inputEnded) return false;  // its other bytes come with the next read
          keys.start = keys.end;
          continue;
        case Utf8::broken:
          ++keys.start;  // the bytes after it are read afresh
          continue;
        case Utf8::character: {
          keys.start += length;
          const int byte = Cp437FromUnicode(codePoint);
          if (byte < 0) continue;  // no CP437 character: no key
          key = Key::Char(static_cast<std::uint8_t>(byte));
          return true;
        }
      }
    }
    if (b != esc) {
      ++keys.start;
      key = Key::Char(b == 127 ? 8 : b);
      return true;
    }
    Found found = MatchSequence(keys.bytes + keys.start, keys.end - keys.start);
    if (found.match == Match::incomplete && !inputEnded &&
        nowNs - keys.lastArrivalNs < KeyDecoder::escapeWaitNs)
      return false;  // the rest of a sequence may still be on its way
    if (found.match == Match::key) {
      keys.start += found.length;
      key = Key::Special(found.scanCode);
      return true;
    }
    if (found.match == Match::click) {
      // A report is never typed text: a click where the door asked for the
      // mouse, and nothing otherwise.
      keys.start += found.length;
      if (!keys.mouse) continue;
      key = Key::Click(static_cast<MouseButton>(found.button), found.column, found.row);
      return true;
    }
    if (found.match == Match::incomplete && found.report) {
      // A report cut off (its link ended, or it waits too long): dropped
      // whole, and the rest of it, should it come late, with it.
      keys.start = keys.end;
      keys.reportTail = true;
      continue;
    }
    if (found.match == Match::unknown) {
      keys.start += found.length;  // a special key the kit does not know
      continue;
    }
    // ESC alone, or ESC before bytes that form no sequence: the Escape key,
    // and the bytes after it are keys of their own.
    ++keys.start;
    key = Key::Char(esc);
    return true;
  }
  return false;
}

bool KeysEmpty(const KeyDecoder& keys) { return keys.start == keys.end; }

bool KeysEscWaiting(const KeyDecoder& keys) {
  std::size_t i = keys.start;
  while (i < keys.end && keys.bytes[i] == 0) ++i;  // NULs are no keys
  return i < keys.end && keys.bytes[i] == esc;
}

std::int64_t KeysEscDecidedInNs(const KeyDecoder& keys, std::int64_t nowNs) {
  if (!KeysEscWaiting(keys)) return -1;
  std::int64_t left = keys.lastArrivalNs + KeyDecoder::escapeWaitNs - nowNs;
  return left < 0 ? 0 : left;
}

}  // namespace doorkit::detail
