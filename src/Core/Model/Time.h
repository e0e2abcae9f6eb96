#pragma once

#include <chrono>

// Every point in time is UTC, counted in nanoseconds since 1970 (eslogger
// writes nanosecond fractions). The default value is the 1970 epoch.
using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

#include <string>

// "2026-09-27T14:00:00.000": UTC, milliseconds cut (not rounded) from the
// nanoseconds; `zone` appends "Z". Years outside 0–9999 print as they are.
std::string formatISO8601Millis(TimePoint time, bool zone);
