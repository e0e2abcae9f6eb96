#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// A new private folder "/tmp/<prefix>-XXXXXX", or an empty path when none
// could be made. Under /tmp itself, not $TMPDIR: the root helper accepts
// capture folders only there or in the user's runtime folder.
inline std::filesystem::path makeScratchFolder(std::string_view prefix)
{
    std::string path = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (mkdtemp(path.data()) == nullptr)
        return {};
    return path;
}
