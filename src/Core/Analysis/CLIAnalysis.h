#pragma once

#include "Support/FileBytes.h"

#include <cstddef>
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
// ends the process with that status instead of returning. A report that
// cannot be written (a full disk, a device error) is "cannot write the report:
// <reason>" on `err` and status 1. A capture whose analysis `readLimit` says
// cannot fit is not read: "not enough memory to analyse <argument> (<needed>
// needed, <allowed> allowed by <bound>)", status 1; nor is an input that
// grows past it: "cannot read <argument>: <why>". Running out of memory
// later all the same is "not enough memory to analyse <argument> (<allowed>
// allowed by <bound>)", status 1, never an abort; so is an event the parse
// could not read for want of memory, after the report that lists it. Names come from `users`;
// for the sample, the sample's accounts are named in it first.
int run(const std::string& argument, UserResolver& users, std::FILE* out = stdout, std::FILE* err = stderr,
    Ending ending = Ending::returnStatus, const ReadLimit& readLimit = defaultReadLimit());

// `run` without its guard against exceptions.
int analyse(const std::string& argument, UserResolver& users, std::FILE* out, std::FILE* err, Ending ending,
    const ReadLimit& readLimit);

// "--write-sample <path>": writes the sample incident, atomically to a
// regular file or a new path, in place to a pipe or a device. 0 when
// written; 1 when not, with the path and the reason on `err`.
int writeSample(const std::string& path, std::FILE* err = stderr);

// Parses the sample in random chunks as a live reader would and compares the
// count with a whole-buffer parse. 0 when they agree and nothing is left over.
// The caller flushes `out` (run does, and fails when the flush does).
int streamTest(const UserResolver& users, std::FILE* out = stdout);

} // namespace CLIAnalysis
