#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What tells one state of a file from another without reading it: the
// device and inode it is (a file renamed over it is another), its size and
// its modification time. A capture's file is stamped when its read begins,
// so any later change, also one made while it was being read, shows.
struct FileStamp {
    std::string path; // as the system names it (bytes, not necessarily UTF-8)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0; // apart: any time a file system stores fits
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now (symbolic links followed, as a read
// follows them); absent when there is no such file or it cannot be looked at.
std::optional<FileStamp> stampOf(const std::string& path);

// Whether the file `stamp` was taken of has changed since: written, cut,
// replaced or gone. One stat; it may wait on a slow file system, so it is
// not for the GUI thread.
bool changedSince(const FileStamp& stamp);
