// Text from outside the door (the environment, a drop file, a file name)
// in one of the kit's own messages. Not installed.
#pragma once

#include <cstddef>
#include <string_view>

namespace doorkit::detail {

// Writes `text` into `out` (at most `capacity` bytes, NUL-terminated where
// there is room) as it is shown in a message: printable ASCII as it is, a
// backslash doubled, every other byte as an escape (\n, \r, \t, \e, \xNN),
// so that none of it acts on the log or the terminal the message reaches,
// and a message is always one line. What does not fit is left out whole,
// never an escape cut in half. Returns the length written.
inline std::size_t Escaped(std::string_view text, char* out, std::size_t capacity) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::size_t length = 0;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    char piece[4];
    std::size_t n = 0;
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      piece[n++] = c;
    } else {
      piece[n++] = '\\';
      switch (c) {
        case '\\': piece[n++] = '\\'; break;
        case '\n': piece[n++] = 'n'; break;
        case '\r': piece[n++] = 'r'; break;
        case '\t': piece[n++] = 't'; break;
        case '\x1b': piece[n++] = 'e'; break;
        default:
          piece[n++] = 'x';
          piece[n++] = hex[byte >> 4];
          piece[n++] = hex[byte & 15];
      }
    }
    if (length + n >= capacity) break;
    for (std::size_t i = 0; i < n; ++i) out[length++] = piece[i];
  }
  if (length < capacity) out[length] = '\0';
  return length;
}

}  // namespace doorkit::detail
