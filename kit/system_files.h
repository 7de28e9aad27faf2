// The real platform's file operations (POSIX). Results below zero are the
// negated system error number.
#pragma once

#include <cstddef>
#include <string_view>

namespace doorkit::detail {

// Opens for reading, without blocking on a FIFO and never as a directory.
int SystemOpenFile(std::string_view path);
long SystemReadFile(int handle, char* buffer, std::size_t capacity);
int SystemCloseFile(int handle);
// The entry's status can be read (symbolic links followed).
bool SystemEntryExists(std::string_view path);

}  // namespace doorkit::detail
