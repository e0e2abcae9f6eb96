#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What /proc tells about processes and this process's descriptors, for tests
// that check what a capture leaves running or open.
namespace ProcessTable {

struct Entry {
    pid_t pid = 0;
    pid_t ppid = 0;
    char state = '?';
    std::vector<std::string> args;
};

// The process as /proc shows it now, if it exists.
std::optional<Entry> entry(pid_t pid);

// Every live process; zombies count as gone, as their pidfd already says.
std::vector<Entry> live();

bool alive(pid_t pid);

// A live process started with these first arguments after the program
// (helper flag, FIFO path, …), or 0.
pid_t withArguments(const std::vector<std::string>& leading);

// A live child of `parent`, or 0.
pid_t childOf(pid_t parent);

// What each of this process's descriptors refers to.
std::vector<std::string> openDescriptors();

// How many of `targets` contain `part`.
std::size_t count(const std::vector<std::string>& targets, std::string_view part);

} // namespace ProcessTable
