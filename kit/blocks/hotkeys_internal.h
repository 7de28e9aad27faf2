// What the art display uses of the hot-key display. Not installed.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/textfile.h"

namespace doorkit::detail {

// Shows an open file until a key of `keys` comes (DisplayFileUntilKey's
// loop); art (`art` true) ends at its first EOF byte or after `length`
// bytes (below zero: no limit). Session.lineCount is the caller's to set.
std::uint8_t ShowUntilKey(TextFile& file, std::string_view keys, bool paging, bool art,
                          std::int64_t length);

}  // namespace doorkit::detail
