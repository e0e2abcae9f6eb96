/*
 * Splits a path after its last slash, so only the final name is ever shortened and the folder
 * stays whole.
 */
#include "Support/SiblingPath.h"

#include <algorithm>

namespace SiblingPath {

std::string_view folderOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string withSuffix(std::string_view path, std::string_view suffix)
{
    const std::string_view folder = folderOf(path);
    const std::string_view name = path.substr(folder.size());
    // The inner min stops the unsigned subtraction wrapping: a 5-byte suffix leaves 250 bytes for
    // the name, one of 255 or more leaves none.
    const std::size_t room = kMaxNameBytes - std::min(suffix.size(), kMaxNameBytes);
    std::string result(folder);
    result += name.substr(0, std::min(name.size(), room));
    result += suffix;
    return result;
}

} // namespace SiblingPath
