#pragma once

#include <string_view>

// Path pieces as views into the caller's string, so ranking and labelling
// allocate nothing per event. A trailing slash is ignored, as the platform's
// own path operations do.
namespace PathText {

inline std::string_view trimTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// /usr/bin/ssh gives ssh; "/" stays "/"; "" stays "".
inline std::string_view lastComponent(std::string_view path)
{
    path = trimTrailingSlashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return path;
    return path.substr(slash + 1);
}

// /tmp/dir/file gives /tmp/dir, /tmp gives /, a bare file name gives "".
inline std::string_view deletingLastComponent(std::string_view path)
{
    path = trimTrailingSlashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return path.substr(0, 1);
    return trimTrailingSlashes(path.substr(0, slash));
}

} // namespace PathText
