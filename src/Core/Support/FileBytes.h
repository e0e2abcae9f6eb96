#pragma once

#include "Model/SharedBytes.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Why a read gave nothing.
struct ReadError {
    std::string reason; // the system's text, readLimitMessage(limit) or notEnoughMemoryMessage
    bool overLimit = false; // the input went past the read limit
    bool cancelled = false; // the caller's cancel flag was raised
    // For a regular file refused for its size under a limit that comes from
    // the memory bounds: what analysing it would take (memoryToAnalyse).
    std::size_t needed = 0;
};

// The most one read takes into memory, and why that much ("a third of this
// machine's memory"); `why` is empty for a limit a caller chose. A limit that
// comes from a memory bound keeps it in `memory` (0 otherwise), and its name
// in `bound` ("this machine's memory").
struct ReadLimit {
    ReadLimit(std::size_t bytes = 0, std::string why = {}) // NOLINT: a plain size is a limit without a reason
        : bytes(bytes)
        , why(std::move(why))
    { }
    std::size_t bytes;
    std::string why;
    std::size_t memory = 0;
    std::string bound;
};

// What reading and analysing a capture of `bytes` takes at most, the capture
// included: on a capture with nothing for the reader to share (every process,
// path and time new) the events take up to twice the capture's size, plus
// what the program needs whatever it reads (code, thread stacks, the parsers'
// buffers). A capture that shares as eslogger's usually do takes half as much.
std::size_t memoryToAnalyse(std::size_t bytes);

// What bounds this process's memory, each absent where nothing is set.
struct MemoryLimits {
    std::optional<std::size_t> physical; // the machine's memory
    std::optional<std::size_t> addressSpace; // RLIMIT_AS, the soft limit
    std::optional<std::size_t> dataSize; // RLIMIT_DATA, the soft limit
    // The smallest memory limit of the process's control group and its
    // parents: memory.max (cgroup v2) or memory.limit_in_bytes (v1).
    std::optional<std::size_t> controlGroup;
};

// The limits as the system sets them now. The control group is the one
// `ownGroup` (the process's /proc/self/cgroup) names: its cgroup v2 line
// "0::/path" under the hierarchy mounted at `groupRoot`, and its v1 line
// "N:…memory…:/path" under the memory controller's mount that `mountInfo`
// (/proc/self/mountinfo) lists; the tighter wins. A machine without either has none.
MemoryLimits systemMemoryLimits(const std::string& ownGroup = "/proc/self/cgroup",
    const std::string& groupRoot = "/sys/fs/cgroup", const std::string& mountInfo = "/proc/self/mountinfo");

// The largest capture whose analysis fits in the tightest of `limits`
// (memoryToAnalyse), so that a capture that cannot be held is refused before
// it is read, and an input without end (/dev/zero, an endless pipe) fails
// with a reason instead of exhausting memory; named after the bound it
// comes from. With nothing known, 4 GiB.
ReadLimit readLimitFor(const MemoryLimits& limits);
// readLimitFor(systemMemoryLimits()).
ReadLimit defaultReadLimit();
// "larger than the read limit of 4.1 GB (a third of this machine's memory)";
// the part in parentheses only when the limit has a reason.
std::string readLimitMessage(const ReadLimit& limit);
// "not enough memory to analyse <what> (9.7 GB needed, 2.1 GB allowed by the
// address-space limit, RLIMIT_AS)"; without `needed` (0) the amount needed is
// left out, and without a bound in `limit` the parentheses.
std::string notEnoughMemoryMessage(std::string_view what, std::size_t needed, const ReadLimit& limit);

// Reads a whole file into memory once, without a second copy: a large regular
// file is mapped (see MappedFile; read in parallel pieces straight into the
// buffer the events will share where it cannot be), anything else (a small
// file, a pipe, /dev/stdin, a character device) is read to its end. A folder,
// an unreadable path or an input larger than `limit` gives nothing, with the
// reason in `error` when it is given. A regular file larger than a limit that
// comes from the memory bounds is refused before anything is read, with
// `needed` set and notEnoughMemoryMessage("it", …) as the reason.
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
