#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ByteCount {

// A size in decimal units (1 KB = 1000 bytes), as a file browser shows a
// file's size: "Zero KB", "1 byte", "999 bytes", whole kilobytes ("2 KB"),
// one decimal for megabytes ("1.4 MB"), two from gigabytes on ("1.23 GB"),
// trailing zeros dropped, and a value that rounds up to 1000 shown in the
// next unit ("1 MB", not "1000 KB"). Negative sizes read as zero. The
// digits are ASCII; `decimalPoint` separates the fraction.
std::string fileSize(std::int64_t bytes, std::string_view decimalPoint = ".");

} // namespace ByteCount
