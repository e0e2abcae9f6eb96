#include "Live/ESLoggerHelper.h"

#include "Model/UTF8.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUESSABRIN_ESLOGGER_PATH
#define QUESSABRIN_ESLOGGER_PATH "/usr/bin/eslogger"
#endif

namespace ESLoggerHelper {

const char* const kESLoggerPath = QUESSABRIN_ESLOGGER_PATH;

namespace {

constexpr int kStartupPasses = 15; // × 100 ms
constexpr int kStopPolls = 20; // × 100 ms before SIGKILL
constexpr std::size_t kStderrKeep = 8192; // bytes kept before further chunks are dropped
constexpr std::size_t kStderrChunk = 4096;
constexpr const char* kChildPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";

void sleepMillis(long millis)
{
    timespec remaining{millis / 1000, (millis % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// eslogger's complaint as UTF-8: it is made valid once, after the last read,
// so a character split between two reads is kept whole.
std::string exitText(const std::string& stderrText, int waitStatus)
{
    const std::string valid = UTF8::lossy(stderrText);
    const auto text = trimmed(valid);
    if (!text.empty())
        return std::string(text);
    if (WIFSIGNALED(waitStatus))
        return "eslogger was killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return "eslogger exited with status " + std::to_string(waitStatus >> 8);
}

void drain(int fd, std::string& kept)
{
    unsigned char chunk[kStderrChunk];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return;
        if (kept.size() < kStderrKeep)
            kept.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
    }
}

// A process's real uid, from the first field of "Uid:" in /proc/<pid>/status.
bool realUID(std::int32_t pid, uid_t& uid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer + size, sizeof buffer - 1 - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size == sizeof buffer - 1)
            break;
    }
    close(fd);
    const std::string_view status(buffer, size);
    std::size_t at = 0;
    while (at < status.size()) {
        auto end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        const auto line = status.substr(at, end - at);
        if (line.substr(0, 4) == "Uid:") {
            auto rest = line.substr(4);
            std::size_t i = 0;
            while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
                ++i;
            std::uint64_t value = 0;
            std::size_t digits = 0;
            while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && digits < 11) {
                value = value * 10 + static_cast<std::uint64_t>(rest[i] - '0');
                ++i;
                ++digits;
            }
            if (digits == 0 || value > std::numeric_limits<uid_t>::max())
                return false;
            uid = static_cast<uid_t>(value);
            return true;
        }
        at = end + 1;
    }
    return false;
}

// The directory must be the application user's own, private, and in one of
// the temporary folders the application creates it in. Its real path comes
// from the descriptor, so a renamed or swapped path cannot fool the check.
bool directoryIsTrusted(int dirFD, std::int32_t appPID)
{
    struct stat info { };
    if (fstat(dirFD, &info) != 0)
        return false;
    if ((info.st_mode & 022) != 0)
        return false;
    if (appPID >= 1) {
        uid_t appUID = 0;
        if (!realUID(appPID, appUID) || info.st_uid != appUID)
            return false;
    } else if (info.st_uid == 0) {
        return false;
    }

    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFD);
    char real[1024];
    const ssize_t length = readlink(link, real, sizeof real - 1);
    if (length <= 0)
        return false;
    const std::string_view path(real, static_cast<std::size_t>(length));
    char runtime[64];
    std::snprintf(runtime, sizeof runtime, "/run/user/%u/", static_cast<unsigned>(info.st_uid));
    return path.substr(0, 5) == "/tmp/" || path.substr(0, std::strlen(runtime)) == runtime;
}

// Liveness of the application. A pidfd reports the exit even while the
// process is an unreaped zombie and cannot be fooled by pid reuse; without
// one, kill(pid, 0) decides, and only ESRCH counts as gone.
class AppWatch {
public:
    explicit AppWatch(std::int32_t pid)
        : m_pid(pid)
    {
#ifdef SYS_pidfd_open
        if (pid >= 1) {
            m_pidFD = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
            m_goneAtStart = m_pidFD < 0 && errno == ESRCH;
        }
#endif
    }
    ~AppWatch()
    {
        if (m_pidFD >= 0)
            close(m_pidFD);
    }
    AppWatch(const AppWatch&) = delete;
    AppWatch& operator=(const AppWatch&) = delete;

    bool alive() const
    {
        if (m_pid < 1)
            return true;
        if (m_goneAtStart)
            return false;
        if (m_pidFD >= 0) {
            pollfd entry{m_pidFD, POLLIN, 0};
            return poll(&entry, 1, 0) <= 0;
        }
        return kill(m_pid, 0) == 0 || errno != ESRCH;
    }

private:
    std::int32_t m_pid;
    int m_pidFD = -1;
    bool m_goneAtStart = false;
};

// Descriptors 0–2 must be taken before the helper opens anything, so none of
// its own descriptors can land on them and be closed by eslogger's setup.
void reserveStandardDescriptors()
{
    for (;;) {
        const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        if (fd > 2) {
            close(fd);
            return;
        }
    }
}

} // namespace

bool isValidEventName(std::string_view name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || c == '_'))
            return false;
    }
    return true;
}

std::int32_t parsePID(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> splitEventNames(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find(',', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > at)
            names.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

void report(std::string_view text, const char* name, int dirFD)
{
    const int fd = openat(dirFD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const auto nul = text.find('\0');
    std::string line(text.substr(0, nul));
    line.push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t done = write(fd, line.data() + written, line.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += static_cast<std::size_t>(done);
    }
    close(fd);
}

int run(const std::string& fifoPath, std::int32_t appPID, const std::vector<std::string>& events,
    const char* esloggerPath)
{
    signal(SIGPIPE, SIG_IGN);
    reserveStandardDescriptors();

    const auto slash = fifoPath.rfind('/');
    const std::string dirPath = slash == std::string::npos ? std::string() : fifoPath.substr(0, slash);
    const std::string fifoName = slash == std::string::npos ? fifoPath : fifoPath.substr(slash + 1);
    // The root directory itself is never a capture folder, so "/pipe" opens "" and fails.
    const int dirFD = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFD < 0)
        return 2;
    const AppWatch app(appPID);
    if (!directoryIsTrusted(dirFD, appPID)) {
        close(dirFD);
        return 2;
    }

    std::vector<std::string> names;
    for (const auto& event : events) {
        if (isValidEventName(event))
            names.push_back(event);
    }
    if (names.empty()) {
        report("error: no valid event types were requested", kStatusFile.data(), dirFD);
        close(dirFD);
        return 2;
    }

    // Non-blocking, so a FIFO that nobody reads fails with ENXIO instead of
    // hanging the helper; eslogger itself then writes in blocking mode.
    const int fifoFD
        = openat(dirFD, fifoName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fifoFD < 0) {
        report("error: cannot open FIFO: " + std::string(std::strerror(errno)), kStatusFile.data(), dirFD);
        close(dirFD);
        return 4;
    }
    struct stat fifoInfo { };
    if (fstat(fifoFD, &fifoInfo) != 0 || !S_ISFIFO(fifoInfo.st_mode)) {
        close(fifoFD);
        report("error: " + fifoPath + " is not a FIFO", kStatusFile.data(), dirFD);
        close(dirFD);
        return 2;
    }
    fcntl(fifoFD, F_SETFL, fcntl(fifoFD, F_GETFL) & ~O_NONBLOCK);

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(fifoFD);
        close(dirFD);
        return 5;
    }
    fcntl(errPipe[0], F_SETFL, fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(esloggerPath));
    for (auto& name : names)
        argv.push_back(name.data());
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>(kChildPath), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fifoFD, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[1]);
    posix_spawn_file_actions_addclose(&actions, fifoFD);

    pid_t child = -1;
    const int spawnError = posix_spawn(&child, esloggerPath, &actions, nullptr, argv.data(), envp);
    close(fifoFD);
    close(errPipe[1]);
    const int errFD = errPipe[0];
    auto release = [&] {
        posix_spawn_file_actions_destroy(&actions);
        close(errFD);
        close(dirFD);
    };
    if (spawnError != 0) {
        report("error: cannot start eslogger: " + std::string(std::strerror(spawnError)), kStatusFile.data(),
            dirFD);
        release();
        return 6;
    }

    std::string stderrText;
    int waitStatus = 0;
    // Once eslogger is reaped its last words may still sit in the pipe: they
    // were written after the previous drain, so drain once more.
    auto reaped = [&] {
        if (waitpid(child, &waitStatus, WNOHANG) != child)
            return false;
        drain(errFD, stderrText);
        return true;
    };

    for (int pass = 0; pass < kStartupPasses; ++pass) {
        sleepMillis(100);
        drain(errFD, stderrText);
        if (reaped()) {
            report("error: " + exitText(stderrText, waitStatus), kStatusFile.data(), dirFD);
            release();
            return 7;
        }
    }
    report("pid " + std::to_string(getpid()), kStatusFile.data(), dirFD);

    for (;;) {
        sleepMillis(1000);
        drain(errFD, stderrText);
        if (reaped()) {
            report(exitText(stderrText, waitStatus), kExitFile.data(), dirFD);
            release();
            return 0;
        }
        struct stat info { };
        const bool fifoThere = fstatat(dirFD, fifoName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!app.alive() || !fifoThere)
            break;
    }

    kill(child, SIGTERM);
    bool gone = false;
    for (int poll = 0; poll < kStopPolls && !gone; ++poll) {
        gone = reaped();
        if (!gone)
            sleepMillis(100);
    }
    if (!gone) {
        kill(child, SIGKILL);
        while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) { }
    }
    release();
    return 0;
}

void runIfRequested(int argc, const char* const* argv, const char* esloggerPath)
{
    if (argc < 5 || argv[1] != kHelperFlag)
        return;
    const int status = run(argv[2], parsePID(argv[3]), splitEventNames(argv[4]), esloggerPath);
    std::exit(status);
}

} // namespace ESLoggerHelper
