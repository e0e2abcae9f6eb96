/*
 * Splits a UTC time into its calendar day and time of day for printing.
 */
#include "Model/Time.h"

#include <fmt/format.h>

std::string formatISO8601Millis(TimePoint time, bool zone)
{
    using namespace std::chrono;
    // Floor rounds down before 1970 too: -1 ns gives 1969-12-31T23:59:59.999, where truncation
    // would give 1970-01-01 and a negative time.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<milliseconds>(time - day)};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
        clock.minutes().count(), clock.seconds().count(), clock.subseconds().count(), zone ? "Z" : "");
}
