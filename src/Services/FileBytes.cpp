/*
 * Turns a path into shared bytes. A regular file with content is mapped; other inputs, and files
 * that refuse to map, are read in chunks into a string. The two local structs release their
 * resource in their destructors, so no return path has to do it.
 */
#include "Services/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Not copyable, because two copies would unmap the same range twice.
struct Mapping {
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    void* address = nullptr;
    std::size_t length = 0;
    ~Mapping()
    {
        if (address)
            ::munmap(address, length);
    }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// errno arrives as an argument, so it is captured before closing the descriptor can change it.
std::optional<SharedBytes> fail(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return std::nullopt;
}

} // namespace

std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return fail(error, errno);
    struct stat info{};
    if (::fstat(file.fd, &info) != 0)
        return fail(error, errno);
    if (S_ISDIR(info.st_mode))
        return fail(error, EISDIR);

    if (S_ISREG(info.st_mode)) {
        if (info.st_size == 0)
            return SharedBytes(std::string());
        const auto length = static_cast<std::size_t>(info.st_size);
        // MAP_POPULATE maps every page in one go: faulting them in one by one
        // on first touch costs more (about 15 µs a page on a virtual machine).
        void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd, 0);
        if (address != MAP_FAILED) {
            ::madvise(address, length, MADV_SEQUENTIAL);
            // The shared pointer travels with the view, because the pages go when the last
            // reference to the Mapping does. Closing the descriptor on return does not undo the
            // mapping.
            auto mapping = std::make_shared<Mapping>();
            mapping->address = address;
            mapping->length = length;
            return SharedBytes(mapping, std::string_view(static_cast<const char*>(address), length));
        }
        // Some file systems cannot map: fall through and read.
    }

    std::string bytes;
    if (S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t count = ::read(file.fd, chunk, sizeof chunk);
        if (count == 0)
            break;
        if (count < 0) {
            // A signal came before any byte was read, so nothing is lost by reading again.
            if (errno == EINTR)
                continue;
            return fail(error, errno);
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return SharedBytes(std::move(bytes));
}
