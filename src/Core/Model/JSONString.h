#pragma once

#include <string>
#include <string_view>

// Appends `text` as a JSON string literal: quotes and backslashes escaped,
// control characters as "\b", "\f", "\n", "\r", "\t" or "\u00xx", "/" and
// well-formed UTF-8 as they are, and each ill-formed UTF-8 subpart as
// U+FFFD, so that no text from a capture makes the result unreadable. Runs
// of bytes that need no escape are copied in one go (byte-by-byte appends
// were a third of the sample's generation time).
void appendJSONString(std::string& out, std::string_view text);

// The same as a string of its own.
std::string jsonString(std::string_view text);
