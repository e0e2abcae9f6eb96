// The executable's allocator settings, read by jemalloc at its first
// allocation. jemalloc keeps a cache per thread, so the parse's workers
// allocate their events' strings without meeting in one arena, and with these
// settings it backs its memory with transparent huge pages: on a virtual
// machine the first touch of a 4 KiB page costs a fault of several µs, and the
// events of a 1 GB capture take hundreds of megabytes of fresh memory.
extern "C" {
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): jemalloc's interface
const char* malloc_conf = "thp:always,metadata_thp:always";
}
