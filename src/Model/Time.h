#pragma once

#include <chrono>

// Every point in time is UTC, counted in nanoseconds since 1970 (eslogger
// writes nanosecond fractions). The default value is the 1970 epoch.
using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;
