#pragma once

#include <cstdint>
#include <optional>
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

// The helper's exit statuses. The numbers are read by whoever started the
// helper and may be kept in logs: they never change.
enum class ExitStatus : int {
    // eslogger was started and has been stopped, or ended by itself after the
    // start-up ("helper.exit" then says why).
    stopped = 0,
    // A bad argument, a capture folder that fails a check, no valid event
    // name, or a "FIFO" that is none.
    refused = 2,
    cannotOpenFIFO = 4,
    cannotMakePipe = 5, // for eslogger's standard error
    cannotStartESLogger = 6,
    endedAtStartup = 7,
};

// Returns at once when the command line does not ask for helper mode;
// otherwise closes every descriptor it inherited above 2, runs the helper
// and ends the process with its exit status (2 for a malformed pid). Call it
// first thing in main, before anything else touches argv or opens a file.
void runIfRequested(int argc, const char* const* argv, const char* esloggerPath = kESLoggerPath);

// 1 to 63 characters, each "a"–"z" or "_".
bool isValidEventName(std::string_view name);

// The application's pid: decimal digits only, from 2 (0 and 1 would name no
// application and init) up to the largest 32-bit pid; anything else is none.
std::optional<std::int32_t> parseAppPID(std::string_view text);

// Splits at every "," and drops empty pieces.
std::vector<std::string> splitEventNames(std::string_view text);

// The whole helper. Blocks for as long as eslogger runs. An `appPID` below 1
// watches no application: only the FIFO's removal then stops eslogger.
ExitStatus run(const std::string& fifoPath, std::int32_t appPID, const std::vector<std::string>& events,
    const char* esloggerPath = kESLoggerPath);

// Writes `text` (up to its first NUL) and "\n" into a new file `name` of the
// directory `dirFD`. An existing file is left alone; failures are ignored.
void report(std::string_view text, const char* name, int dirFD);

} // namespace ESLoggerHelper
