#include "Support/MappedFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace MappedFile {

namespace {

// The live mappings, read by the signal handler without a lock: a slot is
// published by storing its end, then its begin, and withdrawn by clearing
// its begin before the pages are unmapped. Writers take the mutex.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    int fd = -1; // a duplicate of the file's descriptor, owned by the mapping
    std::string name; // set before the slot is published, read under the mutex
};

constexpr std::size_t kSlots = 256;
std::array<Slot, kSlots> g_slots;
std::mutex g_slotsMutex;
struct sigaction g_previous { };

std::uintptr_t pageSize()
{
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// A read past the end of a file that shrank after it was mapped. Zero pages
// replace the mapping from the faulting page to its end, and the faulting
// read is retried on them. Faults elsewhere go to the handler that was
// there before, or end the process as they would have.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t page = address & ~(pageSize() - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED)
            return;
        break;
    }
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The faulting access runs again and meets the default action.
    ::signal(SIGBUS, SIG_DFL);
}

bool installHandler()
{
    static const bool installed = [] {
        struct sigaction action { };
        action.sa_sigaction = onBusError;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        return ::sigaction(SIGBUS, &action, &g_previous) == 0;
    }();
    return installed;
}

// The slot whose mapping holds `address`; null when none does.
const Slot* slotOf(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const Slot& slot : g_slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin != 0 && at >= begin && at < slot.end.load(std::memory_order_acquire))
            return &slot;
    }
    return nullptr;
}

// One mapped file; unmapped with the last event that shares its bytes.
struct Mapping {
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    Slot* slot = nullptr;
    void* address = nullptr;
    std::size_t length = 0;
    ~Mapping()
    {
        int fd = -1;
        {
            std::lock_guard lock(g_slotsMutex);
            slot->begin.store(0, std::memory_order_release);
            slot->end.store(0, std::memory_order_release);
            fd = std::exchange(slot->fd, -1);
            slot->name.clear();
        }
        ::munmap(address, length);
        ::close(fd);
    }
};

} // namespace

std::optional<SharedBytes> map(int fd, std::size_t length, std::string name)
{
    if (length == 0 || !installHandler())
        return std::nullopt;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return std::nullopt;
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, own, 0);
    if (address == MAP_FAILED) {
        ::close(own);
        return std::nullopt;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t end = (begin + length + pageSize() - 1) & ~(pageSize() - 1);
    auto mapping = std::make_shared<Mapping>();
    mapping->address = address;
    mapping->length = length;
    {
        std::lock_guard lock(g_slotsMutex);
        for (Slot& slot : g_slots) {
            if (slot.begin.load(std::memory_order_relaxed) != 0)
                continue;
            slot.fd = own;
            slot.name = std::move(name);
            slot.end.store(end, std::memory_order_release);
            slot.begin.store(begin, std::memory_order_release);
            mapping->slot = &slot;
            break;
        }
    }
    if (mapping->slot == nullptr) {
        mapping->address = nullptr;
        ::munmap(address, length);
        ::close(own);
        return std::nullopt;
    }
    const auto* bytes = static_cast<const char*>(address);
    return SharedBytes(std::move(mapping), std::string_view(bytes, length));
}

bool contains(const void* address)
{
    return slotOf(address) != nullptr;
}

std::string fileName(const void* address)
{
    std::lock_guard lock(g_slotsMutex);
    const Slot* slot = slotOf(address);
    return slot ? slot->name : std::string();
}

std::optional<std::size_t> presentSize(const void* address)
{
    // Under the mutex: the slot's descriptor is closed with its mapping.
    std::lock_guard lock(g_slotsMutex);
    const Slot* slot = slotOf(address);
    struct stat info { };
    if (slot == nullptr || ::fstat(slot->fd, &info) != 0)
        return std::nullopt;
    return static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
}

void copy(const char* from, std::size_t length, char* into)
{
    const Slot* slot = slotOf(from);
    if (slot == nullptr) {
        std::memcpy(into, from, length);
        return;
    }
    auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(from) - slot->begin.load());
    while (length > 0) {
        const ssize_t count = ::pread(slot->fd, into, length, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        into += count;
        length -= static_cast<std::size_t>(count);
        offset += count;
    }
    std::memset(into, 0, length);
}

void release(const void* data, std::size_t length)
{
    if (length == 0 || slotOf(data) == nullptr)
        return;
    // Whole pages inside the range only: its neighbours may still be read.
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (at + pageSize() - 1) & ~(pageSize() - 1);
    const std::uintptr_t end = (at + length) & ~(pageSize() - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace MappedFile
