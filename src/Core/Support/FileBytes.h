#pragma once

#include "Model/SharedBytes.h"

#include <optional>
#include <string>

// Reads a whole file into memory once, without a second copy: a large regular
// file is read in parallel pieces straight into the buffer the events will
// share, anything else (a small file, a pipe, /dev/stdin, a character device)
// is read to its end. A folder or an unreadable path gives nothing, with the
// reason in `error` when it is given.
std::optional<SharedBytes> readFileBytes(const std::string& path, std::string* error = nullptr);
