/*
 * Reads processes and open descriptors straight from /proc, afresh on each call, with no state
 * kept in between. A single process is parsed from its stat and cmdline files; the full listing
 * applies that parser to each numeric folder, and the searches by argument or parent take the
 * first match in that listing. Since processes can end between two reads, a result is only a
 * snapshot.
 */
#include "ProcessTable.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ProcessTable {

namespace {

// A file that can't be opened gives an empty string, which the stat parser takes as no such
// process.
std::string readProcFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::optional<Entry> entry(pid_t pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = readProcFile(base + "/stat");
    // "pid (comm) state ppid …"; comm may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    // The last parenthesis ends the name: in "7 (a) b) S 1" it is at 7, so the state is at 9 and
    // the parent's pid starts at 11.
    if (close == std::string::npos || close + 4 > stat.size())
        return std::nullopt;
    Entry process;
    process.pid = pid;
    process.state = stat[close + 2];
    process.ppid = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
    const std::string cmdline = readProcFile(base + "/cmdline");
    std::size_t at = 0;
    // Each argument ends in a NUL, so "sh\0-c\0" gives two entries and no empty third; empty
    // arguments in between are kept.
    while (at < cmdline.size()) {
        auto end = cmdline.find('\0', at);
        if (end == std::string::npos)
            end = cmdline.size();
        process.args.push_back(cmdline.substr(at, end - at));
        at = end + 1;
    }
    return process;
}

std::vector<Entry> live()
{
    std::vector<Entry> list;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return list;
    while (const dirent* item = readdir(proc)) {
        // Names such as "self" convert to 0 and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(item->d_name));
        if (pid <= 0)
            continue;
        if (auto process = entry(pid); process && process->state != 'Z' && process->state != 'X')
            list.push_back(std::move(*process));
    }
    closedir(proc);
    return list;
}

bool alive(pid_t pid)
{
    const auto process = entry(pid);
    return process && process->state != 'Z' && process->state != 'X';
}

pid_t withArguments(const std::vector<std::string>& leading)
{
    for (const Entry& p : live()) {
        // The strict size test leaves room for the program name, which the comparison skips.
        if (p.args.size() > leading.size() && std::equal(leading.begin(), leading.end(), p.args.begin() + 1))
            return p.pid;
    }
    return 0;
}

pid_t childOf(pid_t parent)
{
    for (const Entry& p : live()) {
        if (p.ppid == parent)
            return p.pid;
    }
    return 0;
}

std::vector<std::string> openDescriptors()
{
    std::vector<std::string> targets;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return targets;
    while (const dirent* item = readdir(fds)) {
        if (item->d_name[0] == '.')
            continue;
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + item->d_name;
        // readlink adds no terminator, so the returned size sets the string's length.
        const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
        if (size > 0)
            targets.emplace_back(target, static_cast<std::size_t>(size));
    }
    closedir(fds);
    return targets;
}

std::size_t count(const std::vector<std::string>& targets, std::string_view part)
{
    return static_cast<std::size_t>(std::count_if(targets.begin(), targets.end(),
        [&](const std::string& target) { return target.find(part) != std::string::npos; }));
}

} // namespace ProcessTable
