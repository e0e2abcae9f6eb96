#pragma once

#include "Model/ESEvent.h"

#include <optional>
#include <string>
#include <string_view>

// A process identity in JSON: an object with exactly the keys "pid" and
// "version", both integers ({"pid":412,"version":3}). Other keys are ignored
// when reading.
namespace ProcessKeyJSON {

// Compact JSON text: {"pid":412,"version":3}.
std::string encode(const ProcessKey& key);
// The key of a JSON text; nothing, with the reason in `error`, when the text
// is not JSON, not an object, or "pid" or "version" is missing or not an
// integer that fits 32 bits signed ("\"pid\" is missing").
std::optional<ProcessKey> decode(std::string_view json, std::string* error = nullptr);

} // namespace ProcessKeyJSON
