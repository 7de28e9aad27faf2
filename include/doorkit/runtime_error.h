// The run-time I/O error: what a checked file operation does when it fails.
//
// The process stops at once: the console is shut down (the terminal given
// back), one line naming the error code (and the file) goes to standard
// output, and the process exits with the code as its status. No hook runs
// and the session is not closed.
#pragma once

#include "language.h"

#include <string_view>

#pragma GCC visibility push(default)

namespace doorkit {

// Run-time I/O error codes, as doors have reported them for decades.
constexpr int ioFileNotFound = 2;
constexpr int ioPathNotFound = 3;
constexpr int ioTooManyOpenFiles = 4;
constexpr int ioAccessDenied = 5;
constexpr int ioReadFault = 100;

// The run-time code for a system error number met while opening a file
// (`opening` true) or while reading or closing one.
int IoErrorCode(int systemError, bool opening);

// A checked file operation failed: stops the process as above.
[[noreturn]] void RunTimeError(int code, std::string_view fileName);

}  // namespace doorkit

#pragma GCC visibility pop
