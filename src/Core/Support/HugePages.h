#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Asks the kernel to back the 2 MiB-aligned middle of a large fresh buffer
// with huge pages (transparent huge pages in "madvise" mode). A first touch
// then costs one fault per 2 MiB instead of one per 4 KiB; on a VM with
// shadowed page tables a 4 KiB fault costs ~15-20 µs, so 60 MB of nodes cost
// ~0.3 s of faults. Only memory the caller owns whole, such as a vector's
// buffer, may be passed: the advice outlives the buffer's owner in the
// allocator's free lists, where it is harmless. No effect elsewhere.
namespace HugePages {

// Buffers below this size are left alone: they cannot hold a whole huge page.
inline constexpr std::size_t kMinimum = std::size_t{4} << 20;

inline void advise([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < kMinimum)
        return;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Backs [data, data + size) with memory now (whole pages inside it only), as
// a first write would, so that threads can share the faults of one large
// buffer that a single thread then fills. Without effect where the kernel
// cannot (before Linux 5.14) or elsewhere.
inline void populate([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// The whole capacity of a vector, so that the elements added later land on
// huge pages too.
template <class Vector> inline void adviseCapacity(const Vector& vector)
{
    advise(vector.data(), vector.capacity() * sizeof(typename Vector::value_type));
}

} // namespace HugePages
