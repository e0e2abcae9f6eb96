#pragma once

#include "Model/ESEvent.h"

#include <string>

// Plain-text renderings of one event, for the clipboard and for stored alerts.
namespace EventFormatter {

// A compact, line-oriented summary: time, type and outcome; the acting
// process; target, instigator, arguments, paths, rows and detail when there.
// Lines are joined by "\n" with none after the last.
std::string text(const ESEvent& event);

} // namespace EventFormatter
