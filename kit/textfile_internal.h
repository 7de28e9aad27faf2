// What the file display uses of the line reader beyond its public
// operations. Not installed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/textfile.h"

namespace doorkit::detail {

// The bytes the reader holds next, read from the file when it holds none:
// up to and including the next LF when `toLineEnd`, otherwise all it holds.
// Empty at the end of the file and after an error. Reading by runs and by
// bytes (ReadTextByte) may be mixed.
std::string_view ReadTextRun(TextFile& file, bool toLineEnd);

// The file display's loop over an open file, for art: up to the first EOF
// byte (26) or `length` bytes (below zero: no limit), whichever comes first.
// Session.lineCount is the caller's to set.
void ShowArt(TextFile& file, bool paging, std::int64_t length);

}  // namespace doorkit::detail
