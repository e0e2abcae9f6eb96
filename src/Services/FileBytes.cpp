#include "Services/FileBytes.h"

#include "ES/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// From this size on a regular file is read into fresh memory on huge pages
// instead of being mapped. Every 4 KiB page of a file mapping costs a fault,
// and on a VM with shadowed page tables a fault costs ~15 µs and faults do not
// run in parallel: the first pass over a 1.1 GB mapping took 0.25-0.5 s,
// where reading it into 2 MiB pages on 8 threads takes 0.06-0.09 s, and every
// later pass over the bytes misses the TLB less. The bytes count in the
// process's memory either way.
constexpr std::size_t kCopyAtLeast = std::size_t{64} << 20;
// One read call, and one task of the worker pool.
constexpr std::size_t kReadPiece = std::size_t{16} << 20;

// The first `length` bytes of the file, read in pieces on the worker pool;
// nothing when memory cannot be had or a read fails or comes up short (the
// caller then maps the file instead).
std::optional<SharedBytes> readIntoHugePages(int fd, std::size_t length)
{
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    auto mapping = std::make_shared<Mapping>();
    mapping->address = address;
    mapping->length = length;
#if defined(MADV_HUGEPAGE)
    ::madvise(address, length, MADV_HUGEPAGE);
#endif
    char* const bytes = static_cast<char*>(address);
    std::atomic<bool> failed{false};
    const std::size_t pieces = (length + kReadPiece - 1) / kReadPiece;
    WorkerPool& pool = WorkerPool::shared();
    pool.parallelFor(pieces, pool.threadCount() + 1, [&](std::size_t piece) {
        std::size_t offset = piece * kReadPiece;
        const std::size_t end = std::min(length, offset + kReadPiece);
        while (offset < end && !failed.load(std::memory_order_relaxed)) {
            const ssize_t count = ::pread(fd, bytes + offset, end - offset, static_cast<off_t>(offset));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            offset += static_cast<std::size_t>(count);
        }
    });
    if (failed.load())
        return std::nullopt;
    // Shared bytes are immutable from here on.
    ::mprotect(address, length, PROT_READ);
    return SharedBytes(mapping, std::string_view(bytes, length));
}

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
        if (length >= kCopyAtLeast) {
            if (auto copied = readIntoHugePages(file.fd, length))
                return copied;
        }
        void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (address != MAP_FAILED) {
            ::madvise(address, length, MADV_SEQUENTIAL);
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
            if (errno == EINTR)
                continue;
            return fail(error, errno);
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return SharedBytes(std::move(bytes));
}
