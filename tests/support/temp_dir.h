// A directory of its own for a test, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The full path of `name` inside the directory.
  std::string Path(std::string_view name) const;
  // Writes a file (creating directories on the way) and returns its path.
  std::string Write(std::string_view name, std::string_view content) const;
  std::string MakeDir(std::string_view name) const;

  std::string path;
};
