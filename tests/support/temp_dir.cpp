#include "temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// A test may leave an entry unreadable; it is opened up to go. A link is
// removed as it is: chmod follows it, and would change what it names (a
// door's program, its art) outside the directory.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type != FTW_SL && type != FTW_SLN) chmod(path, 0700);
  return remove(path);
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/doorkit-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

// FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
// keeps the walk from following symbolic links.
TempDir::~TempDir() { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempDir::Path(std::string_view name) const {
  std::string full = path;
  full.append(1, '/').append(name);
  return full;
}

std::string TempDir::MakeDir(std::string_view name) const {
  std::string full = path;
  std::string_view rest = name;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    full.append(1, '/').append(rest.substr(0, slash));
    // The result is ignored, so an existing level is no obstacle: "a/b" makes a, then a/b.
    mkdir(full.c_str(), 0755);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return full;
}

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) MakeDir(name.substr(0, slash));
  std::string full = Path(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}
