#include "Support/AtomicFile.h"

#include "Model/VisibleText.h"
#include "Support/SiblingPath.h"
#include "Support/SplitMix64.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// ".tmp-" and eight random letters or digits: short enough that any name
// the file system accepts as a target leaves room for it (appending to the
// target's own name failed on names near 255 bytes). The random source is
// per process and mixed with a counter, so concurrent writers rarely meet;
// O_EXCL settles the rare case.
std::string temporaryName(std::string_view folder)
{
    static constexpr std::string_view kAlphabet
        = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32
        ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    SplitMix64 random{seed + counter.fetch_add(1) * 0x2545F4914F6CDD1Dull};
    std::string name(folder);
    name += ".tmp-";
    for (int i = 0; i < 8; ++i)
        name += kAlphabet[random.below(kAlphabet.size())];
    return name;
}

// Where a write to `path` lands: `path` itself, or, when it is a symbolic
// link, the file at the end of its chain of links (which need not exist
// yet). The link stays a link and the file it names gets the bytes, as a
// plain write through it would; the replacement is made beside that file,
// so the rename stays in its folder. A relative link is read from the
// folder of the link. 0 in `error` when resolved, else why not.
std::string finalTarget(const std::string& path, int& error)
{
    constexpr int kMaxLinks = 40; // the kernel's own limit for a path walk
    std::string target = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info { };
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            error = 0;
            return target;
        }
        // One byte more than the size the link reports tells a cut text.
        std::string link(std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096), '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) == link.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        link.resize(static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : std::string(SiblingPath::folderOf(target)) + link;
    }
    error = ELOOP;
    return target;
}

} // namespace

std::optional<std::string> AtomicFile::write(
    const std::string& path, const std::function<bool(const Sink&)>& produce, std::optional<unsigned> mode)
{
    int linkError = 0;
    const std::string target = finalTarget(path, linkError);
    if (linkError != 0)
        return AtomicFile::failureMessage(path, linkError);
    struct stat existing { };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return fmt::format(
            "Couldn't write \u201c{}\u201d: it is not a regular file.", VisibleText::escaped(path));

    // A fresh name in the same folder, so the rename stays on one file system.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(SiblingPath::folderOf(target));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        if (fd < 0 && errno != EEXIST)
            return AtomicFile::failureMessage(path, errno);
    }
    if (fd < 0)
        return AtomicFile::failureMessage(path, EEXIST);

    int error = 0;
    // The umask may have narrowed the mode asked for; it is made exact
    // before any byte is written, so the content is never readable more
    // widely than asked, and a failure here fails the write.
    if (mode && ::fchmod(fd, *mode) != 0)
        error = errno;
    const Sink sink = [&](std::string_view bytes) {
        if (error != 0)
            return false;
        if (!writeAll(fd, bytes))
            error = errno;
        return error == 0;
    };
    bool produced = false;
    try {
        produced = produce(sink);
    } catch (...) {
        // Whatever the producer throws (out of memory, a name it could not
        // look up) goes on to the caller, with no temporary file left behind.
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (error == 0 && !produced)
        error = EIO;
    if (error == 0 && exists && !mode && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return AtomicFile::failureMessage(path, error);
    }
    // The rename is durable only once the folder's entry is on disk: without
    // this a power loss could bring the old version back after a reported
    // success. A file system that cannot sync a folder (EINVAL) has nothing
    // more to offer; any other failure is reported.
    const std::string folder(SiblingPath::folderOf(target));
    const int folderFD = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD >= 0) {
        if (::fsync(folderFD) != 0 && errno != EINVAL)
            error = errno;
        ::close(folderFD);
    }
    if (error != 0)
        return AtomicFile::failureMessage(path, error);
    return std::nullopt;
}

std::optional<std::string> AtomicFile::write(
    const std::string& path, std::string_view bytes, std::optional<unsigned> mode)
{
    return write(
        path, [bytes](const Sink& sink) { return sink(bytes); }, mode);
}

std::string AtomicFile::failureMessage(const std::string& path, int error)
{
    // A path is named by whoever made its folders: its hidden characters are
    // escaped as capture text is.
    return fmt::format(
        "Couldn't write \u201c{}\u201d: {}.", VisibleText::escaped(path), std::strerror(error));
}
