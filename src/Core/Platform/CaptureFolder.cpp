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

std::string userTemporaryFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info { };
    if (runtime != nullptr && *runtime != '\0' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700)
        return runtime;
    return "/tmp";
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

bool isInTemporaryFolder(int dirFD, uid_t owner)
{
    const auto path = pathOf(dirFD);
    if (!path)
        return false;
    const std::string runtime = "/run/user/" + std::to_string(owner) + "/";
    return path->starts_with("/tmp/") || path->starts_with(runtime);
}

} // namespace CaptureFolder
