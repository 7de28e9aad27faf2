// The names in a folder, through the files table, as a list. Not
// installed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/in_use.h"

namespace doorkit::detail {

// The names in `folder` (not "." and ".."), in no order: 0, or the
// negated error number of a folder that cannot be listed (`names` empty).
inline int FolderNames(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  const int listed = Files().listFolder(
      folder, [](void* list, std::string_view name) { static_cast<std::vector<std::string>*>(list)->emplace_back(name); },
      &names);
  if (listed != 0) names.clear();
  return listed;
}

}  // namespace doorkit::detail
