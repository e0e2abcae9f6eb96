/*
 * Picks, makes and checks the private folder of a live capture on Linux. userTemporaryFolder
 * offers a parent, create makes a folder in it, and refusal judges an open descriptor of such a
 * folder. The first and the last both go through mayHoldCaptureFolders, so changing that rule
 * moves both sides together.
 */
#include "Platform/CaptureFolder.h"

#include "Model/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace CaptureFolder {

namespace {

constexpr int kNameTries = 16;

} // namespace

bool mayHoldCaptureFolders(std::string_view realParent, uid_t owner)
{
    // The slash after the base keeps lookalikes out: "/tmp/a" passes, "/tmpfoo" fails because the
    // character at index 4 is 'f'.
    const auto isOrIsUnder = [realParent](std::string_view base) {
        return realParent == base
            || (realParent.size() > base.size() && realParent.starts_with(base)
                && realParent[base.size()] == '/');
    };
    return isOrIsUnder("/tmp") || isOrIsUnder("/run/user/" + std::to_string(owner));
}

std::string userTemporaryFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info { };
    if (runtime == nullptr || *runtime == '\0' || ::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700)
        return "/tmp";
    // Only where the helper will take the capture folder: elsewhere it
    // would refuse it, and the capture could never start.
    char* real = ::realpath(runtime, nullptr);
    // The rule compares text, so it gets the resolved path: a link that leads elsewhere is judged
    // by its target.
    const bool accepted = real != nullptr && mayHoldCaptureFolders(real, ::getuid());
    std::free(real);
    return accepted ? runtime : "/tmp";
}

Created create(const std::string& parent)
{
    Created result;
    for (int i = 0; i < kNameTries; ++i) {
        result.path = parent + '/' + std::string(kNamePrefix) + randomUuid().text().substr(0, 8);
        if (::mkdir(result.path.c_str(), 0700) == 0) {
            ::chmod(result.path.c_str(), 0700);
            result.error = 0;
            return result;
        }
        result.error = errno;
        // Only a taken name is worth another draw; a missing parent, say, would fail the same way
        // 16 times.
        if (result.error != EEXIST)
            return result;
    }
    return result;
}

std::optional<std::string> pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[1024];
    const ssize_t length = ::readlink(link, real, sizeof real - 1);
    if (length <= 0)
        return std::nullopt;
    return std::string(real, static_cast<std::size_t>(length));
}

std::optional<std::string> refusal(int dirFD, uid_t owner)
{
    const auto path = pathOf(dirFD);
    if (!path)
        return "the capture folder's location cannot be read";
    const auto slash = path->rfind('/');
    // For "/tmp/x" the parent tested is "/tmp"; for "/x" it is empty and so refused.
    if (slash == std::string::npos || !mayHoldCaptureFolders(std::string_view(*path).substr(0, slash), owner))
        return "the capture folder " + *path + " is outside /tmp and /run/user/" + std::to_string(owner);
    return std::nullopt;
}

} // namespace CaptureFolder
