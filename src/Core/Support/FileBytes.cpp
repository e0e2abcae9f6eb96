#include "Support/FileBytes.h"

#include "Support/HugePages.h"
#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <fmt/format.h>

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

std::optional<SharedBytes> fail(ReadError* error, int code)
{
    if (error)
        *error = {std::strerror(code), false};
    return std::nullopt;
}

std::optional<SharedBytes> failOverLimit(ReadError* error, std::size_t limit)
{
    if (error)
        *error = {readLimitMessage(limit), true};
    return std::nullopt;
}

// Reads to the end of the descriptor from where it stands, into anonymous
// memory that starts at `expected` + 1 bytes and doubles as needed: mremap
// moves the pages instead of copying them, so an input near the limit never
// needs twice its size. Stops once more than `limit` bytes have come.
std::optional<SharedBytes> readToEnd(int fd, std::size_t expected, std::size_t limit, ReadError* error)
{
    constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
    auto buffer = std::make_shared<Buffer>();
    std::size_t used = 0;
    for (;;) {
        if (used == buffer->length) {
            if (buffer->length > limit)
                return failOverLimit(error, limit);
            // One byte past the limit tells an input at the limit from a larger one.
            const std::size_t wanted
                = buffer->length == 0 ? std::max(kFirstCapacity, expected + 1) : buffer->length * 2;
            const std::size_t length = std::min(wanted, limit + 1);
            void* address = buffer->address == nullptr
                ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                : ::mremap(buffer->address, buffer->length, length, MREMAP_MAYMOVE);
            if (address == MAP_FAILED)
                return fail(error, errno);
            buffer->address = address;
            buffer->length = length;
        }
        char* bytes = static_cast<char*>(buffer->address);
        const ssize_t count = ::read(fd, bytes + used, buffer->length - used);
        if (count == 0)
            return SharedBytes(buffer, std::string_view(bytes, used));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(error, errno);
        }
        used += static_cast<std::size_t>(count);
    }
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

std::size_t defaultReadLimit()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::size_t{1} << 32; // unknown: a bound that still ends an endless input
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2;
}

std::string readLimitMessage(std::size_t limit)
{
    std::string size;
    if (limit < 1024) {
        size = fmt::format("{} bytes", limit);
    } else {
        constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
        auto value = static_cast<double>(limit) / 1024;
        std::size_t unit = 0;
        while (value >= 1024 && unit + 1 < std::size(kUnits)) {
            value /= 1024;
            ++unit;
        }
        size = fmt::format("{:.1f} {}", value, kUnits[unit]);
    }
    const char* why = limit == defaultReadLimit() ? " (half of this machine's memory)" : "";
    return fmt::format("larger than the read limit of {}{}", size, why);
}

std::optional<SharedBytes> readFileBytes(const std::string& path, ReadError* error, std::size_t limit)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return fail(error, errno);
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        return fail(error, errno);
    if (S_ISDIR(info.st_mode))
        return fail(error, EISDIR);

    const bool regular = S_ISREG(info.st_mode);
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    if (regular && size > limit)
        return failOverLimit(error, limit);
    if (regular && size >= kParallelRead) {
        if (auto mapped = MappedFile::map(file.fd, size))
            return mapped;
        int code = 0;
        if (auto bytes = readInParallel(file.fd, size, code))
            return bytes;
        if (code != 0)
            return fail(error, code);
        // The file shrank while being read: read what it holds now, in order.
        if (::lseek(file.fd, 0, SEEK_SET) != 0)
            return fail(error, errno);
    }
    // A regular file may still grow while it is read (or, in /proc, report
    // no size at all), so the limit holds here too.
    return readToEnd(file.fd, regular ? std::min(size, limit) : 0, limit, error);
}

std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error, std::size_t limit)
{
    ReadError failure;
    auto bytes = readFileBytes(path, &failure, limit);
    if (!bytes && error)
        *error = std::move(failure.reason);
    return bytes;
}
