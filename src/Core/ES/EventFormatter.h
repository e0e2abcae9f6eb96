#pragma once

#include "Model/ESEvent.h"

#include <string>

class UserResolver;

// Plain-text renderings of one event, for the clipboard and for stored alerts.
namespace EventFormatter {

// A compact, line-oriented summary: time, type and outcome; the acting
// process; target, instigator, arguments, paths, rows and detail when there.
// Lines are joined by "\n" with none after the last. The user is named by `users`.
std::string text(const ESEvent& event, const UserResolver& users);

} // namespace EventFormatter
