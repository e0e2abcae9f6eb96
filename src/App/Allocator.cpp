// The executable's allocator settings, read by jemalloc at its first
// allocation. jemalloc keeps a cache per thread, so the parse's workers
// allocate their events' strings without meeting in one arena, and with these
// settings it backs its memory with transparent huge pages: on a virtual
// machine the first touch of a 4 KiB page costs a fault of several µs, and the
// events of a 1 GB capture take hundreds of megabytes of fresh memory.
//
// Eight arenas instead of jemalloc's four per core: memory a thread frees
// stays in its arena until the arena's threads reuse it or it decays, and the
// window spreads an open over the core pool, Qt's pool and the GUI thread.
// With 32 arenas on 8 cores, the parse's, the tree's and the screens'
// transient memory sat in arenas the next step did not allocate from; with 8,
// opening a 1 GB capture in the window peaks about 70 MB lower at the same CPU
// time, and the per-thread caches keep the workers from meeting in a lock.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): jemalloc's interface
const char* malloc_conf = "thp:always,metadata_thp:always,narenas:8";
}

#include <jemalloc/jemalloc.h>

namespace {

// jemalloc makes its arenas as threads first need them, and an arena it
// cannot make for want of memory is a null it then locks: under an
// address-space limit a worker that met memory's end in its first
// allocation crashed instead of failing it. All arenas are made at start,
// while there is room, and the thread goes back to its own.
const bool g_arenasMade = [] {
    unsigned count = 0;
    std::size_t size = sizeof count;
    if (mallctl("arenas.narenas", &count, &size, nullptr, 0) != 0)
        return false;
    unsigned own = 0;
    size = sizeof own;
    if (mallctl("thread.arena", &own, &size, nullptr, 0) != 0)
        return false;
    for (unsigned arena = 0; arena < count; ++arena)
        mallctl("thread.arena", nullptr, nullptr, &arena, sizeof arena);
    mallctl("thread.arena", nullptr, nullptr, &own, sizeof own);
    return true;
}();

} // namespace
