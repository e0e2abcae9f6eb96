#include "Support/FileBytes.h"

#include "Support/ByteCount.h"
#include "Support/HugePages.h"
#include "Support/MappedFile.h"
#include "Support/WorkerPool.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <poll.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

std::optional<SharedBytes> failOverLimit(ReadError* error, const ReadLimit& limit)
{
    if (error)
        *error = {readLimitMessage(limit), true};
    return std::nullopt;
}

std::optional<SharedBytes> failCancelled(ReadError* error)
{
    if (error)
        *error = {"cancelled", false, true};
    return std::nullopt;
}

bool raised(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// How often a wait for a pipe looks at the cancel flag.
constexpr int kCancelCheckMs = 100;

// Waits until `fd` has data or its writer has gone: 0 when it has, else the
// errno, or -1 when cancelled. A pipe opened without waiting for a writer
// reads as ended until one comes, so its reads wait here first.
int waitReadable(int fd, const std::atomic<bool>* cancel)
{
    for (;;) {
        if (raised(cancel))
            return -1;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, cancel ? kCancelCheckMs : -1);
        if (ready > 0)
            return 0;
        if (ready < 0 && errno != EINTR)
            return errno;
    }
}

// Reads to the end of the descriptor from where it stands, into anonymous
// memory that starts at `expected` + 1 bytes and doubles as needed: mremap
// moves the pages instead of copying them, so an input near the limit never
// needs twice its size. Stops once more than `limit` bytes have come. Reads
// of anything but a regular file wait for data in waitReadable first.
std::optional<SharedBytes> readToEnd(int fd, bool regular, std::size_t expected, const ReadLimit& readLimit,
    ReadError* error, const std::atomic<bool>* cancel)
{
    constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
    // One read at a time at most, so a cancel is seen between them.
    constexpr std::size_t kMostPerRead = std::size_t{16} << 20;
    const std::size_t limit = readLimit.bytes;
    auto buffer = std::make_shared<Buffer>();
    std::size_t used = 0;
    for (;;) {
        if (raised(cancel))
            return failCancelled(error);
        if (used == buffer->length) {
            if (buffer->length > limit)
                return failOverLimit(error, readLimit);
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
        if (!regular) {
            const int waited = waitReadable(fd, cancel);
            if (waited == -1)
                return failCancelled(error);
            if (waited != 0)
                return fail(error, waited);
        }
        char* bytes = static_cast<char*>(buffer->address);
        const ssize_t count = ::read(fd, bytes + used, std::min(buffer->length - used, kMostPerRead));
        if (count == 0)
            return SharedBytes(buffer, std::string_view(bytes, used));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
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
// the errno of a failed read, or -2 when cancelled.
std::optional<SharedBytes> readInParallel(
    int fd, std::size_t length, const std::atomic<bool>* cancel, int& code)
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
        if (failure.load(std::memory_order_relaxed) != 0)
            return;
        if (raised(cancel)) {
            int none = 0;
            failure.compare_exchange_strong(none, -2);
            return;
        }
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

namespace {

std::optional<std::size_t> softLimit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::string> fileText(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A memory.max or memory.limit_in_bytes value: a number of bytes, or "max"
// (v2) or a page counter's ceiling near 2^63 (v1) for none.
std::optional<std::size_t> groupLimit(const std::string& path)
{
    // cgroup v1 writes "no limit" as the largest page count, 9223372036854771712.
    constexpr std::size_t kUnlimited = std::size_t{1} << 62;
    const auto text = fileText(path);
    if (!text || text->empty() || (*text)[0] < '0' || (*text)[0] > '9')
        return std::nullopt;
    std::size_t value = 0;
    for (const char digit : *text) {
        if (digit < '0' || digit > '9')
            break;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit - '0', &value))
            return std::nullopt;
    }
    if (value >= kUnlimited)
        return std::nullopt;
    return value;
}

// The tightest limit in file `limitFile` from the group's own folder up to
// the hierarchy's root: a parent's limit holds for every group below it.
// `folder` is the group's path below the hierarchy's mount, `groupRoot`.
std::optional<std::size_t> tightestOnTheWayUp(
    const std::string& groupRoot, std::string folder, std::string_view limitFile)
{
    std::optional<std::size_t> tightest;
    if (folder.empty() || folder[0] != '/')
        folder.insert(0, 1, '/');
    for (;;) {
        while (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        const std::string file = groupRoot + (folder == "/" ? "" : folder) + "/" + std::string(limitFile);
        if (const auto limit = groupLimit(file))
            tightest = tightest ? std::min(*tightest, *limit) : *limit;
        if (folder == "/")
            break;
        folder.erase(std::max<std::size_t>(folder.rfind('/'), 1));
    }
    return tightest;
}

// A mountinfo field with its octal escapes ("\\040" for a blank) undone.
std::string unescapeMountField(std::string_view field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2])
            && octal(field[i + 3])) {
            out += static_cast<char>(
                ((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

// Where the cgroup v1 memory controller is mounted, and which group's folder
// the mount shows at its top ("/" unless in a container): from a line of
// mountinfo, "<id> <parent> <dev> <root> <mount point> <options> [tags] -
// cgroup <source> <super options with memory>".
std::optional<std::pair<std::string, std::string>> memoryControllerMount(const std::string& mountInfo)
{
    const auto lines = fileText(mountInfo);
    if (!lines)
        return std::nullopt;
    std::istringstream in(*lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string type;
        std::string source;
        std::string options;
        if (before.size() < 5 || !(fields >> type >> source >> options) || type != "cgroup")
            continue;
        std::istringstream optionList(options);
        std::string option;
        bool memory = false;
        while (std::getline(optionList, option, ','))
            memory = memory || option == "memory";
        if (memory)
            return std::pair{unescapeMountField(before[4]), unescapeMountField(before[3])};
    }
    return std::nullopt;
}

// The tightest limit of the process's control group: cgroup v2's memory.max
// and v1's memory.limit_in_bytes, from its own group up to the root.
std::optional<std::size_t> controlGroupLimit(
    const std::string& ownGroup, const std::string& groupRoot, const std::string& mountInfo)
{
    const auto lines = fileText(ownGroup);
    if (!lines)
        return std::nullopt;
    std::istringstream in(*lines);
    std::string line;
    std::optional<std::string> unified;
    std::optional<std::string> memoryGroup;
    while (std::getline(in, line)) {
        // "<hierarchy id>:<controllers>:<path>"; v2's id is 0 and names none.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.starts_with("0::"))
            unified = path;
        std::size_t at = 0;
        while (at <= controllers.size()) {
            const std::size_t comma = std::min(controllers.find(',', at), controllers.size());
            if (controllers.substr(at, comma - at) == "memory")
                memoryGroup = path;
            at = comma + 1;
        }
    }
    std::optional<std::size_t> tightest;
    const auto take = [&](std::optional<std::size_t> limit) {
        if (limit)
            tightest = tightest ? std::min(*tightest, *limit) : *limit;
    };
    if (unified && unified->starts_with('/'))
        take(tightestOnTheWayUp(groupRoot, *unified, "memory.max"));
    if (memoryGroup) {
        if (const auto mount = memoryControllerMount(mountInfo)) {
            const auto& [mountPoint, mountedGroup] = *mount;
            // Only the part of the group's path below what the mount shows is a folder of it.
            std::string below = "/";
            if (mountedGroup == "/")
                below = *memoryGroup;
            else if (memoryGroup->starts_with(mountedGroup)
                && (memoryGroup->size() == mountedGroup.size() || (*memoryGroup)[mountedGroup.size()] == '/'))
                below = memoryGroup->substr(mountedGroup.size());
            take(tightestOnTheWayUp(mountPoint, below, "memory.limit_in_bytes"));
        }
    }
    return tightest;
}

// What the program takes whatever it reads: code, the pool's thread stacks,
// the parsers' buffers, the allocator's arenas. Counted against the
// address-space limit too, which sees every reservation.
constexpr std::size_t kProgramBytes = std::size_t{96} << 20;
// The events of a capture with nothing to share take up to twice its bytes
// (a 165-byte event's record and texts about 330), beside the bytes themselves.
constexpr std::size_t kAnalysisPerByte = 3;

} // namespace

std::size_t memoryToAnalyse(std::size_t bytes)
{
    std::size_t needed = 0;
    if (__builtin_mul_overflow(bytes, kAnalysisPerByte, &needed)
        || __builtin_add_overflow(needed, kProgramBytes, &needed))
        return std::numeric_limits<std::size_t>::max();
    return needed;
}

MemoryLimits systemMemoryLimits(
    const std::string& ownGroup, const std::string& groupRoot, const std::string& mountInfo)
{
    MemoryLimits limits;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        limits.physical = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    limits.addressSpace = softLimit(RLIMIT_AS);
    limits.dataSize = softLimit(RLIMIT_DATA);
    limits.controlGroup = controlGroupLimit(ownGroup, groupRoot, mountInfo);
    return limits;
}

ReadLimit readLimitFor(const MemoryLimits& limits)
{
    const std::pair<const std::optional<std::size_t>*, const char*> candidates[] = {
        {&limits.physical, "this machine's memory"},
        {&limits.controlGroup, "the control group's memory limit"},
        {&limits.addressSpace, "the address-space limit, RLIMIT_AS"},
        {&limits.dataSize, "the data-size limit, RLIMIT_DATA"},
    };
    std::optional<ReadLimit> tightest;
    for (const auto& [limit, bound] : candidates) {
        if (!*limit || (tightest && **limit >= tightest->memory))
            continue;
        const std::size_t memory = **limit;
        ReadLimit read(memory > kProgramBytes ? (memory - kProgramBytes) / kAnalysisPerByte : 0,
            fmt::format("for the analysis to fit in {}", bound));
        read.memory = memory;
        read.bound = bound;
        tightest = std::move(read);
    }
    // Nothing known: a bound that still ends an endless input.
    return tightest.value_or(ReadLimit(std::size_t{1} << 32));
}

ReadLimit defaultReadLimit()
{
    return readLimitFor(systemMemoryLimits());
}

namespace {

std::string decimalSize(std::size_t bytes)
{
    return ByteCount::fileSize(
        static_cast<std::int64_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::int64_t>::max())));
}

} // namespace

std::string readLimitMessage(const ReadLimit& readLimit)
{
    // Sizes are shown in decimal units wherever they appear, as file sizes are.
    const std::string size = decimalSize(readLimit.bytes);
    if (readLimit.why.empty())
        return fmt::format("larger than the read limit of {}", size);
    return fmt::format("larger than the read limit of {} ({})", size, readLimit.why);
}

std::string notEnoughMemoryMessage(std::string_view what, std::size_t needed, const ReadLimit& limit)
{
    std::string message = fmt::format("not enough memory to analyse {}", what);
    if (limit.memory == 0 || limit.bound.empty())
        return message;
    if (needed > 0)
        return message
            + fmt::format(" ({} needed, {} allowed by {})", decimalSize(needed), decimalSize(limit.memory),
                limit.bound);
    return message + fmt::format(" ({} allowed by {})", decimalSize(limit.memory), limit.bound);
}

std::optional<SharedBytes> readFileBytes(
    const std::string& path, ReadError* error, const ReadLimit& readLimit, const std::atomic<bool>* cancel)
{
    // O_NONBLOCK: a FIFO without a writer would hold the open for ever.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return fail(error, errno);
    struct stat info { };
    if (::fstat(file.fd, &info) != 0)
        return fail(error, errno);
    if (S_ISDIR(info.st_mode))
        return fail(error, EISDIR);

    const std::size_t limit = readLimit.bytes;
    const bool regular = S_ISREG(info.st_mode);
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    if (regular && size > limit && readLimit.memory > 0) {
        if (error) {
            const std::size_t needed = memoryToAnalyse(size);
            *error = {notEnoughMemoryMessage("it", needed, readLimit), true, false, needed};
        }
        return std::nullopt;
    }
    if (regular && size > limit)
        return failOverLimit(error, readLimit);
    if (regular && size >= kParallelRead) {
        // Named as the store names the file's capture, by its last component.
        if (auto mapped = MappedFile::map(file.fd, size, path.substr(path.rfind('/') + 1)))
            return mapped;
        int code = 0;
        if (auto bytes = readInParallel(file.fd, size, cancel, code))
            return bytes;
        if (code == -2)
            return failCancelled(error);
        if (code != 0)
            return fail(error, code);
        // The file shrank while being read: read what it holds now, in order.
        if (::lseek(file.fd, 0, SEEK_SET) != 0)
            return fail(error, errno);
    }
    // A regular file may still grow while it is read (or, in /proc, report
    // no size at all), so the limit holds here too.
    return readToEnd(file.fd, regular, regular ? std::min(size, limit) : 0, readLimit, error, cancel);
}

std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error, const ReadLimit& limit)
{
    ReadError failure;
    auto bytes = readFileBytes(path, &failure, limit);
    if (!bytes && error)
        *error = std::move(failure.reason);
    return bytes;
}
