// Text files read line by line or byte by byte.
//
// One line reader serves every drop file and the sample's configuration: a
// line ends at LF, CR or CR LF; a line longer than its maximum keeps its
// first bytes and the rest is skipped; past the end of the file, and after
// the first error, every line reads as empty. Errors are not reported line
// by line: they are kept and told when the file is closed. For a file the
// door must have, RunTimeFileError stops the process as checked I/O does
// (runtime_error.h).
#pragma once

#include "language.h"

#include <cstddef>
#include <string_view>

#include "runtime_error.h"
#include "text.h"

// The reader's insides are the kit's (not exported).
namespace doorkit::detail {
struct TextFileAccess;
}

#pragma GCC visibility push(default)

namespace doorkit {

// An open file and what the reader holds of it: on the door's stack, no
// allocation. Its insides are the reader's own.
class TextFile {
 public:
  static constexpr std::size_t bufferSize = 4096;

  // The system error number of the first failure, 0 while there is none.
  int Error() const { return error; }

 private:
  friend struct detail::TextFileAccess;
  friend int ReadTextByte(TextFile& file);
  int handle = -1;
  int error = 0;
  bool atEnd = false;
  std::size_t start = 0;
  std::size_t end = 0;
  char buffer[bufferSize];
};

// Opens `path` for reading. On failure `file.Error()` tells why.
bool OpenTextFile(TextFile& file, std::string_view path);
// The next line, at most `maxLength` bytes of it, without its line end.
Text ReadTextLine(TextFile& file, std::size_t maxLength = 255);
// The next byte, or -1 at the end of the file or after an error.
int ReadTextByte(TextFile& file);
// Closes the file; true when no error occurred while reading or closing.
bool CloseTextFile(TextFile& file);

// A run-time I/O error (runtime_error.h) for what a failed OpenTextFile, a
// read, or CloseTextFile left in `file`.
[[noreturn]] void RunTimeFileError(const TextFile& file, bool opening,
                                   std::string_view fileName);

}  // namespace doorkit

#pragma GCC visibility pop
