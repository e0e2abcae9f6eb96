#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Names for the files a write or a lock keeps beside the file it is about.
namespace SiblingPath {

// The most bytes one name in a path may have on the file systems in use.
constexpr std::size_t kMaxNameBytes = 255;

// The folder part of `path` with its slash ("" for a bare name), so a file
// made from it lands beside the target whatever the target's name.
std::string_view folderOf(std::string_view path);

// `path` with `suffix` appended to its last name, the name cut first where
// name and suffix together would pass kMaxNameBytes. Names alike up to the
// cut give the same sibling, so a caller that needs it unique makes the
// suffix so (a time, a counter) or creates it exclusively.
std::string withSuffix(std::string_view path, std::string_view suffix);

} // namespace SiblingPath
