// The league's files, through the kit's files table.
#include "league/folders.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "doorkit/datafile.h"

#include "platform/folder_names.h"
#include "platform/in_use.h"

namespace doorkit::detail::league {

// Does the league's file work through the files table, whose calls answer 0 or a negated error
// number. Failures of the calls that return a LeagueResult pass through Failed, which flips the
// sign back, so -13 becomes error 13 with its text, and 0 or a positive number becomes EIO. Move
// tries a rename first and falls back on ReadWhole and WriteWhole. No state is kept between calls.
LeagueResult Failed(const std::string& what, int negated) {
  const int error = negated < 0 ? -negated : EIO;
  return {error, what + ": " + std::strerror(error)};
}

std::string Folder(const LeagueSettings& league) {
  return league.folder.empty() ? DataFilePath("league") : league.folder;
}

bool MakeFolder(const std::string& path) {
  const int made = Files().makeFolder(path, 0770);
  return made == 0 || made == -EEXIST;
}

LeagueResult MakeFolders(const std::string& folder) {
  // The empty part comes first: the folder itself must stand before anything can be made in it.
  for (const char* part : {"", "/queue", "/pending", "/sent", "/held", "/quarantine"}) {
    const int made = Files().makeFolder(folder + part, 0770);
    if (made != 0 && made != -EEXIST) return Failed("the league's folder " + folder + part, made);
  }
  return {};
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (FolderNames(folder, names) != 0) return {};
  // Dot names include WriteWhole's unfinished ".<name>.new" files, which must not be taken for
  // packets.
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("."); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::string& path) {
  FileInfo info;
  return Files().pathInfo(path, info) == 0;
}

void Remove(const std::string& path) { Files().removeFile(path); }

bool ReadWhole(const std::string& path, std::string& bytes, std::size_t most) {
  const int handle = Files().openInPlace(path, 0, 0);
  if (handle < 0) return false;
  FileInfo info;
  if (Files().fileInfo(handle, info) != 0 || !info.regular || static_cast<std::size_t>(info.size) > most) {
    Files().closeFile(handle);
    return false;
  }
  bytes.assign(static_cast<std::size_t>(info.size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const long n = Files().readFile(handle, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  Files().closeFile(handle);
  // Reading may end before the size told; this cuts off the zero bytes left over.
  bytes.resize(got);
  return true;
}

LeagueResult WriteWhole(const std::string& path, std::string_view bytes) {
  // Without a slash, rfind's npos plus 1 wraps to 0, so the whole path is the name. "a/state"
  // gives 2 and "a/.state.new", in the same folder, so the rename stays within one file system.
  const std::size_t slash = path.rfind('/') + 1;
  const std::string beside = path.substr(0, slash) + "." + path.substr(slash) + ".new";
  if (const int written = Files().writeBeside(beside, bytes.data(), bytes.size(), 0660); written != 0)
    return Failed("writing " + beside, written);
  if (const int replaced = Files().replaceFile(beside, path); replaced != 0) {
    Files().removeFile(beside);
    return Failed("writing " + path, replaced);
  }
  return {};
}

LeagueResult Move(const std::string& from, const std::string& to) {
  const int moved = Files().renameFile(from, to);
  if (moved == 0) return {};
  // Only a move across file systems is worth copying; other errors are returned as they are.
  if (moved != -EXDEV) return Failed("moving " + from + " to " + to, moved);
  std::string bytes;
  if (!ReadWhole(from, bytes, std::size_t(1) << 30)) return Failed("reading " + from, -EIO);
  if (LeagueResult written = WriteWhole(to, bytes); !written) return written;
  // Removed only once the copy is in place: a run stopped before this leaves both files, not
  // neither.
  Files().removeFile(from);
  return {};
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  // Where the current folder cannot be told, the path comes back still relative.
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + path : path;
}

}  // namespace doorkit::detail::league
