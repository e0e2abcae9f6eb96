#pragma once

#include <string>

// An advisory lock (flock) on a lock file, taken without waiting and held
// while the object lives. Processes that share a file agree through it on
// which one writes; the lock file itself stays empty. The lock belongs to
// the open file, so two objects in one process exclude each other too.
class FileLock {
public:
    enum class State {
        held, // this object holds the lock
        heldElsewhere, // another holder has it
        unavailable, // the lock file cannot be opened (`error` says why)
    };

    // Creates the lock file (mode 0600) when missing and `create` is set; its
    // folder must exist. Without `create`, a missing lock file leaves the
    // lock unavailable, and nothing is created.
    static FileLock acquire(const std::string& lockPath, bool create = true);

    // The lock file that guards `path`: beside it, named after it with
    // ".lock", the name cut where it would pass the 255 bytes a file name
    // may have (names alike up to there share a lock: a needless refusal
    // to write, never two writers).
    static std::string besides(const std::string& path);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock(); // releases the lock

    State state() const { return m_state; }
    const std::string& error() const { return m_error; }

private:
    void release();

    int m_fd = -1;
    State m_state = State::unavailable;
    std::string m_error;
};
