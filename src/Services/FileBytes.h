#pragma once

#include "Model/SharedBytes.h"

#include <optional>
#include <string>

// Reads a whole file without copying it twice: a regular file is memory-mapped
// (read-only, private), anything else (a pipe, /dev/stdin, a character device)
// is read to its end. A folder or an unreadable path gives nothing, with the
// reason in `error` when it is given.
std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error = nullptr);
