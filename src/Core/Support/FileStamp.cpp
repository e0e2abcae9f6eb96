/*
 * Takes a file's identity, size and modification time from one stat call, and detects a change by
 * stamping the same path again and comparing every field.
 */
#include "Support/FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.path = path;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

bool changedSince(const FileStamp& stamp)
{
    const auto now = stampOf(stamp.path);
    // A path that can no longer be looked at counts as changed.
    return !now || *now != stamp;
}
