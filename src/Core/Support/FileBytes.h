#pragma once

#include "Model/SharedBytes.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// Why a read gave nothing.
struct ReadError {
    std::string reason; // the system's text, or readLimitMessage(limit)
    bool overLimit = false; // the input went past the read limit
    bool cancelled = false; // the caller's cancel flag was raised
};

// The most one read takes into memory, and why that much ("half of this
// machine's memory"); `why` is empty for a limit a caller chose.
struct ReadLimit {
    ReadLimit(std::size_t bytes = 0, std::string why = {}) // NOLINT: a plain size is a limit without a reason
        : bytes(bytes)
        , why(std::move(why))
    { }
    std::size_t bytes;
    std::string why;
};

// What bounds this process's memory, each absent where nothing is set.
struct MemoryLimits {
    std::optional<std::size_t> physical; // the machine's memory
    std::optional<std::size_t> addressSpace; // RLIMIT_AS, the soft limit
    std::optional<std::size_t> dataSize; // RLIMIT_DATA, the soft limit
    std::optional<std::size_t> controlGroup; // the smallest memory.max of the cgroup and its parents
};

// The limits as the system sets them now. The control group is read from
// `ownGroup` (the process's /proc/self/cgroup, cgroup v2 line "0::/path")
// under the hierarchy mounted at `groupRoot`; a machine without either has none.
MemoryLimits systemMemoryLimits(
    const std::string& ownGroup = "/proc/self/cgroup", const std::string& groupRoot = "/sys/fs/cgroup");

// Half of the tightest of `limits`, so an input without end (/dev/zero, an
// endless pipe) fails with a reason instead of exhausting memory, and the
// events decoded from what was read still fit; named after the limit it
// comes from. With nothing known, 4 GiB.
ReadLimit readLimitFor(const MemoryLimits& limits);
// readLimitFor(systemMemoryLimits()).
ReadLimit defaultReadLimit();
// "larger than the read limit of 12.6 GB (half of this machine's memory)";
// the part in parentheses only when the limit has a reason.
std::string readLimitMessage(const ReadLimit& limit);

// Reads a whole file into memory once, without a second copy: a large regular
// file is mapped (see MappedFile; read in parallel pieces straight into the
// buffer the events will share where it cannot be), anything else (a small
// file, a pipe, /dev/stdin, a character device) is read to its end. A folder,
// an unreadable path or an input larger than `limit` gives nothing, with the
// reason in `error` when it is given.
//
// Nothing waits without end for a pipe: opening never waits for a writer, and
// with `cancel` the wait for data looks at the flag at least every 100 ms; a
// raised flag ends the read with `cancelled`. Without it, a pipe with no
// writer is waited on as long as it takes.
std::optional<SharedBytes> readFileBytes(const std::string& path, ReadError* error,
    const ReadLimit& limit = defaultReadLimit(), const std::atomic<bool>* cancel = nullptr);
// The same with the reason alone.
std::optional<SharedBytes> readFileBytes(
    const std::string& path, std::string* error = nullptr, const ReadLimit& limit = defaultReadLimit());
