#pragma once

#include "Model/Uuid.h"

#include <optional>
#include <string_view>

// A new random (version 4) UUID from the kernel's random source; any thread.
Uuid randomUuid();

// The 8-4-4-4-12 hexadecimal form, either case; nothing for anything else.
std::optional<Uuid> parseUuid(std::string_view text);
