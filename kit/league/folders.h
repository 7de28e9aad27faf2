// The league's files, through the kit's files table: its folder, whole
// files read and written, moves, names. Not installed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "doorkit/league.h"

namespace doorkit::detail::league {

// A failure: `what` and the system's words for the negated error number.
LeagueResult Failed(const std::string& what, int negated);

// The league's own folder, and its parts made where they are missing.
std::string Folder(const LeagueSettings& league);
LeagueResult MakeFolders(const std::string& folder);
bool MakeFolder(const std::string& path);

// The names in a folder, sorted (none where it cannot be listed).
std::vector<std::string> Names(const std::string& folder);
// Something stands at `path` (a link not followed).
bool Exists(const std::string& path);
void Remove(const std::string& path);

// The whole of the regular file at `path`, at most `most` bytes (a link is
// not followed, a FIFO never waited on); false where it is none.
bool ReadWhole(const std::string& path, std::string& bytes, std::size_t most);
// `bytes` as `path` whole: written beside it (".<name>.new"), on the disk,
// then renamed over it.
LeagueResult WriteWhole(const std::string& path, std::string_view bytes);
// Moves a file, across file systems too (copied whole, then removed).
LeagueResult Move(const std::string& from, const std::string& to);

// `path` from the root: binkd's .flo lines want it so.
std::string Absolute(const std::string& path);

}  // namespace doorkit::detail::league
