/*
 * Pins the texts shown for signals, code signing flags, error numbers and timestamps. Each test
 * walks a table of inputs and expected texts. Signal and error names follow the macOS numbering
 * even when the tests run on another system, and numbers without a name fall back to the number
 * itself.
 */
#include "ES/Formatters.h"

#include <gtest/gtest.h>

namespace {

TEST(SignalNames, MacNumbering)
{
    // Signals 10 and 20 have other meanings on Linux. Names cover 1 to 31; the last entry would
    // read as signal 0 if it were cut to 32 bits.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {1, "SIGHUP"},
        {7, "SIGEMT"},
        {9, "SIGKILL"},
        {10, "SIGBUS"},
        {17, "SIGSTOP"},
        {20, "SIGCHLD"},
        {29, "SIGINFO"},
        {31, "SIGUSR2"},
        {0, "signal 0"},
        {32, "signal 32"},
        {-3, "signal -3"},
        {1LL << 40, "signal 1099511627776"},
    };
    for (auto [number, name] : cases)
        EXPECT_EQ(Signals::name(number), name) << number;
}

TEST(CodeSigningFlags, Describe)
{
    // A flag added to the table needs this count raised.
    EXPECT_EQ(CSFlags::table().size(), 28u);
    // Names are listed from the lowest bit up: 0x2 and 0x20000 give adhoc, then linker-signed.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0x0, "0x00000000"},
        {0x1, "0x00000001 (valid)"},
        {0x2 | 0x20000, "0x00020002 (adhoc, linker-signed)"},
        {0x40 | 0x80, "0x000000c0"}, // unnamed bits show only in the hex
        {0x26000801, "0x26000801 (valid, restrict, dyld-platform, platform-binary, signed)"},
        {0x80000000, "0x80000000 (datavault-controller)"},
    };
    for (auto [flags, text] : cases)
        EXPECT_EQ(CSFlags::describe(flags), text);
}

TEST(ErrnoName, UsesMacErrorTexts)
{
    // 106 is the last number with a text. Cut to 32 bits, the last entry would wrongly read as
    // success.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "success"},
        {1, "Operation not permitted (1)"},
        {2, "No such file or directory (2)"},
        {11, "Resource deadlock avoided (11)"}, // EAGAIN on Linux
        {35, "Resource temporarily unavailable (35)"}, // EDEADLK on Linux
        {60, "Operation timed out (60)"},
        {106, "Interface output queue is full (106)"},
        {107, "error 107"},
        {-1, "error -1"},
        {1LL << 40, "error 1099511627776"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(errnoName(code), text) << code;
}

} // namespace

#include "Model/Time.h"

namespace {

TEST(ISO8601Millis, CutsToMillisecondsInUTC)
{
    using namespace std::chrono;
    // Digits past the millisecond are dropped, not rounded, so .999999999 stays in its second.
    // Before 1970 the cut must go down, not toward zero, or -1 ns would show as the epoch itself.
    const std::pair<TimePoint, std::string_view> cases[] = {
        {TimePoint{}, "1970-01-01T00:00:00.000"},
        {TimePoint{seconds{1714558830} + nanoseconds{999999999}}, "2024-05-01T10:20:30.999"},
        {TimePoint{nanoseconds{-1}}, "1969-12-31T23:59:59.999"},
    };
    for (auto [time, text] : cases) {
        EXPECT_EQ(formatISO8601Millis(time, false), text);
        EXPECT_EQ(formatISO8601Millis(time, true), std::string(text) + "Z");
    }
}

} // namespace
