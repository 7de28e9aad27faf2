// Code page 437, the PC's character set that BBS art is drawn in, and its
// place in Unicode, for callers whose terminals speak UTF-8. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace doorkit::detail {

// The character each byte shows on a PC screen, as a Unicode code point:
// the glyphs of the control range, ASCII, the house (0x7F), and the
// accented letters, boxes, shades, blocks and symbols of 0x80-0xFF.
extern const std::uint16_t cp437Unicode[256];

// The ASCII stand-in for each byte from 0x80 up, by byte - 0x80.
extern const char cp437Ascii[129];

// The UTF-8 form of the character `byte` shows; its length (1 to 3).
std::size_t Cp437ToUtf8(unsigned char byte, char* out);

// The byte from 0x80 to 0xFF that shows `codePoint`, or -1 when none does
// (ASCII and the control range's glyphs are never given: a typed glyph
// must not become a control key).
int Cp437FromUnicode(std::uint32_t codePoint);

}  // namespace doorkit::detail
