// What the file display uses of the line reader beyond its public
// operations. Not installed.
#pragma once

#include <string_view>

#include "doorkit/textfile.h"

namespace doorkit::detail {

// The bytes the reader holds next, read from the file when it holds none:
// up to and including the next LF when `toLineEnd`, otherwise all it holds.
// Empty at the end of the file and after an error. Reading by runs and by
// bytes (ReadTextByte) may be mixed.
std::string_view ReadTextRun(TextFile& file, bool toLineEnd);

}  // namespace doorkit::detail
