#pragma once

#include "Support/UniqueFd.h"

#include <cstdint>

// Whether one process still lives (kill(pid, 0) on macOS). A pidfd taken when
// the watch begins sees the exit even while the process is an unreaped zombie,
// and cannot be fooled by the pid's reuse; where there is none, kill(pid, 0)
// decides, and only ESRCH counts as gone (EPERM: it lives, as root perhaps).
// Used by the root helper for the application and by the live monitor for
// the helper. One thread at a time.
class ProcessWatch {
public:
    // A pid below 1 names no process: the watch then always answers alive.
    explicit ProcessWatch(std::int32_t pid);

    bool alive() const;
    std::int32_t pid() const { return m_pid; }

private:
    std::int32_t m_pid;
    UniqueFd m_pidFD;
    bool m_goneAtStart = false;
};
