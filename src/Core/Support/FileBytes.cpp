#include "Support/FileBytes.h"

#include "Support/HugePages.h"
#include "Support/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// From this size on a regular file is read in pieces on the worker pool.
constexpr std::size_t kParallelRead = std::size_t{8} << 20;
constexpr std::size_t kReadPiece = std::size_t{16} << 20;

// Anonymous memory that holds a large file's bytes, released with the last
// event that shares them.
struct Buffer {
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    void* address = nullptr;
    std::size_t length = 0;
    ~Buffer()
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

std::optional<SharedBytes> fail(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return std::nullopt;
}

// Reads [offset, offset + length) of the file into `into`; 0 when done, else
// the errno, or -1 when the file ended early (it shrank while being read).
int readRange(int fd, char* into, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t count = ::pread(fd, into, length, offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            return -1;
        into += count;
        length -= static_cast<std::size_t>(count);
        offset += count;
    }
    return 0;
}

// A large regular file, read once into fresh anonymous memory by several
// threads. Mapping the file instead would share the page cache, but on a
// virtual machine the first touch of each of its 4 KiB pages costs a fault
// the host serves one at a time (0.4 s a gigabyte, whatever the thread
// count), while this memory comes in 2 MiB pages and the copy runs at
// several GB/s. Absent when the file ended early; `code` then holds 0, or
// the errno of a failed read.
std::optional<SharedBytes> readInParallel(int fd, std::size_t length, int& code)
{
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        code = errno;
        return std::nullopt;
    }
    auto buffer = std::make_shared<Buffer>();
    buffer->address = address;
    buffer->length = length;
    HugePages::advise(address, length);

    char* bytes = static_cast<char*>(address);
    const std::size_t pieces = (length + kReadPiece - 1) / kReadPiece;
    std::atomic<int> failure{0};
    WorkerPool::shared().parallelFor(pieces, WorkerPool::cores(), [&](std::size_t piece) {
        const std::size_t offset = piece * kReadPiece;
        const int result = readRange(
            fd, bytes + offset, std::min(kReadPiece, length - offset), static_cast<off_t>(offset));
        if (result != 0) {
            int none = 0;
            failure.compare_exchange_strong(none, result);
        }
    });
    code = failure.load();
    if (code != 0) {
        if (code == -1)
            code = 0;
        return std::nullopt;
    }
    return SharedBytes(buffer, std::string_view(bytes, length));
}

} // namespace

std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return fail(error, errno);
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        return fail(error, errno);
    if (S_ISDIR(info.st_mode))
        return fail(error, EISDIR);

    if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) >= kParallelRead) {
        int code = 0;
        if (auto bytes = readInParallel(file.fd, static_cast<std::size_t>(info.st_size), code))
            return bytes;
        if (code != 0)
            return fail(error, code);
        // The file shrank while being read: read what it holds now, in order.
        if (::lseek(file.fd, 0, SEEK_SET) != 0)
            return fail(error, errno);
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
            if (errno == EINTR)
                continue;
            return fail(error, errno);
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return SharedBytes(std::move(bytes));
}
