#pragma once

#include <cstdio>
#include <string>

class UserResolver;

// The window-less analysis behind "--analyse <arg>": reads one capture ("-"
// is the built-in sample incident, "--stream-test" a self-test of the
// reader's stream mode), analyses it and prints a short report. Runs before
// any Qt object exists.
namespace CLIAnalysis {

// What `run` does once the report is flushed. Returning releases the parsed
// capture, which for 1 GB is some 0.2 s of frees; the command line ends the
// process instead and lets the kernel take the memory back in one piece.
enum class Ending { returnStatus, exitProcess };

// Prints the report and returns the process exit status (0, or 1 when the
// input cannot be read). With Ending::exitProcess a report that was written
// ends the process with status 0 instead of returning. Names come from
// `users`; for the sample, the sample's accounts are named in it first.
int run(const std::string& argument, UserResolver& users, std::FILE* out = stdout, std::FILE* err = stderr,
    Ending ending = Ending::returnStatus);

// "--write-sample <path>": writes the sample incident in place (the target
// may be a pipe or a device). 0 when written, 1 when not; prints nothing.
int writeSample(const std::string& path);

// Parses the sample in random chunks as a live reader would and compares the
// count with a whole-buffer parse. 0 when they agree and nothing is left over.
int streamTest(const UserResolver& users, std::FILE* out = stdout);

} // namespace CLIAnalysis
