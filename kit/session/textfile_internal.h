// What the file display uses of the line reader beyond its public
// operations. Not installed.
#pragma once

#include <string_view>

#include "doorkit/textfile.h"

namespace doorkit::detail {

// The reader's insides, for its own operations (textfile.cpp) and the
// kit's displays.
struct TextFileAccess {
  static int Handle(const TextFile& file) { return file.handle; }
  static int& Error(TextFile& file) { return file.error; }
  // Reads the next block into the buffer when it holds nothing more.
  static bool Fill(TextFile& file);
  static bool Open(TextFile& file, std::string_view path);
  static Text Line(TextFile& file, std::size_t maxLength);
  static std::string_view Run(TextFile& file, bool toLineEnd, std::size_t most);
  static bool Close(TextFile& file);
};

// The bytes the reader holds next, read from the file when it holds none:
// up to and including the next LF when `toLineEnd`, otherwise all it holds;
// at most `most`. Empty at the end of the file and after an error. Reading
// by runs and by bytes (ReadTextByte) may be mixed.
inline std::string_view ReadTextRun(TextFile& file, bool toLineEnd, std::size_t most = TextFile::bufferSize) {
  return TextFileAccess::Run(file, toLineEnd, most);
}

}  // namespace doorkit::detail
