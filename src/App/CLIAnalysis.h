#pragma once

#include <cstdio>
#include <string>

// The window-less analysis behind "--analyse <arg>": reads one capture ("-"
// is the built-in sample incident, "--stream-test" a self-test of the
// reader's stream mode), analyses it and prints a short report. Runs before
// any Qt object exists.
namespace CLIAnalysis {

// Prints the report and returns the process exit status (0, or 1 when the
// input cannot be read).
int run(const std::string& argument, std::FILE* out = stdout, std::FILE* err = stderr);

// "--write-sample <path>": writes the sample incident in place (the target
// may be a pipe or a device). 0 when written, 1 when not; prints nothing.
int writeSample(const std::string& path);

// Parses the sample in random chunks as a live reader would and compares the
// count with a whole-buffer parse. 0 when they agree and nothing is left over.
int streamTest(std::FILE* out = stdout);

} // namespace CLIAnalysis
