#include "Platform/ProcessWatch.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

ProcessWatch::ProcessWatch(std::int32_t pid)
    : m_pid(pid)
{
    if (pid < 1)
        return;
#ifdef SYS_pidfd_open
    m_pidFD.reset(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    // Any other failure (an old kernel, no rights) leaves the decision to kill().
    m_goneAtStart = !m_pidFD.valid() && errno == ESRCH;
#endif
}

bool ProcessWatch::alive() const
{
    if (m_pid < 1)
        return true;
    if (m_goneAtStart)
        return false;
    if (m_pidFD.valid()) {
        // Readable once the process has ended.
        pollfd entry{m_pidFD.get(), POLLIN, 0};
        return ::poll(&entry, 1, 0) <= 0;
    }
    return ::kill(static_cast<pid_t>(m_pid), 0) == 0 || errno != ESRCH;
}
