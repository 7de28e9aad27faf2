// Text files read line by line or byte by byte, and the run-time I/O error.
//
// One line reader serves every drop file and the sample's configuration: a
// line ends at LF, CR or CR LF; a line longer than its maximum keeps its
// first bytes and the rest is skipped; past the end of the file, and after
// the first error, every line reads as empty. Errors are not reported line
// by line: they are kept and told when the file is closed.
#pragma once

#include "language.h"

#include <cstddef>
#include <string_view>

#include "text.h"

namespace doorkit {

struct TextFile {
  static constexpr std::size_t bufferSize = 4096;

  int handle = -1;
  // The system error number of the first failure, 0 while there is none.
  int error = 0;
  bool atEnd = false;
  std::size_t start = 0;
  std::size_t end = 0;
  char buffer[bufferSize];
};

// Opens `path` for reading. On failure `file.error` tells why.
bool OpenTextFile(TextFile& file, std::string_view path);
// The next line, at most `maxLength` bytes of it, without its line end.
Text ReadTextLine(TextFile& file, std::size_t maxLength = 255);
// The next byte, or -1 at the end of the file or after an error.
int ReadTextByte(TextFile& file);
// Closes the file; true when no error occurred while reading or closing.
bool CloseTextFile(TextFile& file);

// Run-time I/O error codes, as doors have reported them for decades.
constexpr int ioFileNotFound = 2;
constexpr int ioPathNotFound = 3;
constexpr int ioTooManyOpenFiles = 4;
constexpr int ioAccessDenied = 5;
constexpr int ioReadFault = 100;

// The run-time code for a system error number met while opening a file
// (`opening` true) or while reading or closing one.
int IoErrorCode(int systemError, bool opening);

// A checked file operation failed: the console is shut down, one line
// naming the error code (and the file) goes to standard output, and the
// process exits with the code as its status. No hook runs and the session
// is not closed.
[[noreturn]] void RunTimeError(int code, std::string_view fileName);

// The same, for what a failed OpenTextFile or CloseTextFile left in `file`.
[[noreturn]] void RunTimeFileError(const TextFile& file, bool opening,
                                   std::string_view fileName);

}  // namespace doorkit
