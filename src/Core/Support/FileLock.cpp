/*
 * Holds an exclusive flock through one descriptor, which moves between objects and is closed by
 * its last owner. acquire opens the lock file, checks its type, then tries the lock. A failed
 * attempt closes the descriptor at once and leaves only the state and error text for the caller to
 * read.
 */
#include "Support/FileLock.h"

#include "Support/SiblingPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view kSuffix = ".lock";

} // namespace

FileLock FileLock::acquire(const std::string& lockPath, bool create)
{
    FileLock lock;
    // O_NONBLOCK: whatever sits at the path, the open does not wait.
    lock.m_fd = ::open(
        lockPath.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (lock.m_fd < 0) {
        lock.m_error = std::strerror(errno);
        return lock;
    }
    struct stat info { };
    // O_NONBLOCK lets a FIFO or device open too, so the type is checked here, on the descriptor,
    // which a rename at the path cannot change.
    if (::fstat(lock.m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        lock.m_error = "the lock file is not a regular file";
        lock.release();
        return lock;
    }
    int result = 0;
    do
        result = ::flock(lock.m_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        lock.m_state = State::held;
    } else if (errno == EWOULDBLOCK) {
        lock.m_state = State::heldElsewhere;
        lock.release();
    } else {
        // Read before release(), whose close may overwrite errno.
        lock.m_error = std::strerror(errno);
        lock.release();
    }
    return lock;
}

std::string FileLock::besides(const std::string& path)
{
    return SiblingPath::withSuffix(path, kSuffix);
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_state(std::exchange(other.m_state, State::unavailable))
    , m_error(std::move(other.m_error))
{ }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // Gives up the lock held so far; overwriting m_fd first would leak its descriptor and keep
        // that lock.
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_state = std::exchange(other.m_state, State::unavailable);
        m_error = std::move(other.m_error);
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release()
{
    // Closing the last descriptor of the open file releases the flock.
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second call, such as the destructor's after a failed acquire, do nothing.
    m_fd = -1;
}
