#pragma once

#include "Model/SharedBytes.h"

#include <cstddef>
#include <optional>
#include <string>

// Why a read gave nothing.
struct ReadError {
    std::string reason; // the system's text, or readLimitMessage(limit)
    bool overLimit = false; // the input went past the read limit
};

// The most one read takes into memory unless told otherwise: half of the
// machine's physical memory, so an input without end (/dev/zero, an endless
// pipe) fails with a reason instead of exhausting memory.
std::size_t defaultReadLimit();
// "larger than the read limit of 11.7 GiB (half of this machine's memory)";
// the part in parentheses only for the default limit.
std::string readLimitMessage(std::size_t limit);

// Reads a whole file into memory once, without a second copy: a large regular
// file is mapped (see MappedFile; read in parallel pieces straight into the
// buffer the events will share where it cannot be), anything else (a small
// file, a pipe, /dev/stdin, a character device) is read to its end. A folder,
// an unreadable path or an input larger than `limit` gives nothing, with the
// reason in `error` when it is given.
std::optional<SharedBytes> readFileBytes(
    const std::string& path, ReadError* error, std::size_t limit = defaultReadLimit());
// The same with the reason alone.
std::optional<SharedBytes> readFileBytes(
    const std::string& path, std::string* error = nullptr, std::size_t limit = defaultReadLimit());
