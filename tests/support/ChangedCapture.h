#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

// A capture large enough to be mapped rather than read into memory, and the
// ways another program changes such a file after it was read.
namespace ChangedCapture {

inline constexpr std::string_view kFirst = R"({"event":{"exec":{}},"time":"2024-05-01T10:20:30Z","n":1})";
inline constexpr std::string_view kLast = R"({"event":{"exit":{}},"time":"2024-05-01T10:20:31Z","n":3})";

// Three events, the middle one of 9 MiB.
inline std::string text()
{
    std::string text(kFirst);
    text += "\n{\"event\":{\"open\":{}},\"time\":\"2024-05-01T10:20:30Z\",\"pad\":\"";
    text += std::string(std::size_t{9} << 20, 'p');
    text += "\"}\n";
    text += kLast;
    text += '\n';
    return text;
}

// The bytes of event `index` (0 to 2) of text().
inline std::string_view eventBytes(std::string_view text, std::size_t index)
{
    const std::size_t middle = kFirst.size() + 1;
    switch (index) {
    case 0:
        return kFirst;
    case 1:
        return text.substr(middle, text.size() - middle - kLast.size() - 2);
    default:
        return kLast;
    }
}

// `bytes` written over the file's own from `offset` on, in place.
inline bool writeAt(const std::filesystem::path& path, std::string_view bytes, off_t offset)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written
        = ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return written;
}

// As `eslogger … > capture.json` run again: the same file emptied, then written.
inline void rewriteWhole(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Another file of the same size renamed over the path: a new inode.
inline void replace(const std::filesystem::path& path)
{
    const std::filesystem::path other = path.parent_path() / "replacement.json";
    rewriteWhole(other, std::string(std::filesystem::file_size(path), 'R'));
    std::filesystem::rename(other, path);
}

inline constexpr std::string_view kGone
    = "capture.json changed on disk after it was opened; its raw JSON is no longer available";

// One change to a capture named "capture.json", and whether it takes the
// first event's bytes with it (the middle and last events' go with the first's).
struct Change {
    const char* name;
    void (*apply)(const std::filesystem::path& path);
    bool gone;
};

inline void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.name;
}

inline const Change kChanges[] = {
    {"Unchanged", [](const std::filesystem::path&) {}, false},
    {"RewrittenInPlace", [](const std::filesystem::path& path) { writeAt(path, "XXXXXXXXXX", 0); }, true},
    {"Truncated", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 0); }, true},
    {"Replaced", [](const std::filesystem::path& path) { replace(path); }, false},
    {"Deleted", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, false},
};

} // namespace ChangedCapture
