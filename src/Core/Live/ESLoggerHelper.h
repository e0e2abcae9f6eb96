#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The application's executable doubles as the root helper of live capture:
//   quessabrin --eslogger-helper <fifo path> <application pid> <type,type,…>
// The helper runs eslogger with its standard output on the FIFO, reports its
// start in "helper.status" beside the FIFO, and stops eslogger as soon as the
// application or the FIFO is gone. This is the only code that runs as root:
// POSIX only, single-threaded, and nothing it does is chosen by an
// environment variable.
namespace ESLoggerHelper {

// The eslogger executable fixed at build time (QUESSABRIN_ESLOGGER_PATH).
extern const char* const kESLoggerPath;

inline constexpr std::string_view kHelperFlag = "--eslogger-helper";
inline constexpr std::string_view kStatusFile = "helper.status";
inline constexpr std::string_view kExitFile = "helper.exit";
inline constexpr std::string_view kFIFOName = "pipe";

// Returns at once when the command line does not ask for helper mode;
// otherwise runs the helper and ends the process with its exit status.
// Call it first thing in main, before anything else touches argv.
void runIfRequested(int argc, const char* const* argv, const char* esloggerPath = kESLoggerPath);

// 1 to 63 characters, each "a"–"z" or "_".
bool isValidEventName(std::string_view name);

// "+12", "-3", "42" → the number; anything else, or out of 32-bit range, → 0.
std::int32_t parsePID(std::string_view text);

// Splits at every "," and drops empty pieces.
std::vector<std::string> splitEventNames(std::string_view text);

// The whole helper; returns the exit status (0, 2, 4, 5, 6 or 7). Blocks for
// as long as eslogger runs.
int run(const std::string& fifoPath, std::int32_t appPID, const std::vector<std::string>& events,
    const char* esloggerPath = kESLoggerPath);

// Writes `text` (up to its first NUL) and "\n" into a new file `name` of the
// directory `dirFD`. An existing file is left alone; failures are ignored.
void report(std::string_view text, const char* name, int dirFD);

} // namespace ESLoggerHelper
