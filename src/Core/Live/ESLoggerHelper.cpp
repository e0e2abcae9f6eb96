#include "Live/ESLoggerHelper.h"

#include "Model/UTF8.h"
#include "Platform/CaptureFolder.h"
#include "Platform/ProcessWatch.h"
#include "Support/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

// A process's real uid, from the first field of "Uid:" in /proc/<pid>/status.
bool realUID(std::int32_t pid, uid_t& uid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    const UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    char buffer[4096];
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = read(fd.get(), buffer + size, sizeof buffer - 1 - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size == sizeof buffer - 1)
            break;
    }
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

// The folder must be the application user's own and private: nobody else
// can then put anything in it. Its owner, when it is.
std::optional<uid_t> ownerIfTrusted(int dirFD, std::int32_t appPID)
{
    struct stat info { };
    if (fstat(dirFD, &info) != 0)
        return std::nullopt;
    if ((info.st_mode & 022) != 0)
        return std::nullopt;
    if (appPID >= 1) {
        uid_t appUID = 0;
        if (!realUID(appPID, appUID) || info.st_uid != appUID)
            return std::nullopt;
    } else if (info.st_uid == 0) {
        return std::nullopt;
    }
    return info.st_uid;
}

// Descriptors 0–2 must be taken before the helper opens anything, so none of
// its own descriptors can land on them and be closed by eslogger's setup.
void reserveStandardDescriptors()
{
    for (;;) {
        UniqueFd fd(open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!fd || fd.get() > 2)
            return;
        fd.release(); // stays open as 0, 1 or 2
    }
}

// Everything the helper was started with above 2 (the user's session may
// leave descriptors open across the privileged start) is closed before
// anything runs as root, so eslogger inherits none of it.
void closeInheritedDescriptors()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    std::vector<int> inherited;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (*end == '\0' && end != entry->d_name && fd > 2 && fd != dirfd(fds))
                inherited.push_back(static_cast<int>(fd));
        }
        closedir(fds);
    }
    for (const int fd : inherited)
        close(fd);
}

// The FIFO path as the application passed it, cut into its folder and name.
struct FIFOPlace {
    std::string folder;
    std::string name;
};

FIFOPlace place(const std::string& fifoPath)
{
    const auto slash = fifoPath.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), fifoPath};
    return {fifoPath.substr(0, slash), fifoPath.substr(slash + 1)};
}

// The capture folder, or nothing when it cannot be opened or is not
// trusted: then nothing is written into it.
struct TrustedFolder {
    UniqueFd fd;
    uid_t owner = 0;
};

TrustedFolder openTrustedFolder(const std::string& folder, std::int32_t appPID)
{
    // The root folder itself is never a capture folder, so "/pipe" opens "" and fails.
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        return {};
    const auto owner = ownerIfTrusted(dir.get(), appPID);
    if (!owner)
        return {};
    return {std::move(dir), *owner};
}

std::vector<std::string> validNames(const std::vector<std::string>& events)
{
    std::vector<std::string> names;
    for (const auto& event : events) {
        if (isValidEventName(event))
            names.push_back(event);
    }
    return names;
}

// A failed step: the exit status and the line for "helper.status" (none
// when empty).
struct Failure {
    ExitStatus status;
    std::string report;
};

// The FIFO opened for writing, in blocking mode for eslogger.
struct OpenedFIFO {
    UniqueFd fd;
    std::optional<Failure> failure;
};

OpenedFIFO openFIFO(int dirFD, const FIFOPlace& where, const std::string& fifoPath)
{
    // Non-blocking, so a FIFO that nobody reads fails with ENXIO instead of
    // hanging the helper; eslogger itself then writes in blocking mode.
    UniqueFd fifo(
        openat(dirFD, where.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fifo)
        return {{},
            Failure{
                ExitStatus::cannotOpenFIFO, "error: cannot open FIFO: " + std::string(std::strerror(errno))}};
    struct stat info { };
    if (fstat(fifo.get(), &info) != 0 || !S_ISFIFO(info.st_mode))
        return {{}, Failure{ExitStatus::refused, "error: " + fifoPath + " is not a FIFO"}};
    fcntl(fifo.get(), F_SETFL, fcntl(fifo.get(), F_GETFL) & ~O_NONBLOCK);
    return {std::move(fifo), std::nullopt};
}

// eslogger as the helper's one child: spawned with the FIFO as its standard
// output and a pipe as its standard error, whose text the helper keeps.
class ESLogger {
public:
    ESLogger() = default;
    ESLogger(const ESLogger&) = delete;
    ESLogger& operator=(const ESLogger&) = delete;

    // Takes the FIFO; the helper's copy is closed right after the spawn,
    // whatever its outcome, and so is the pipe's write end.
    std::optional<Failure> spawn(const char* path, std::vector<std::string> names, UniqueFd fifo)
    {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0)
            return Failure{ExitStatus::cannotMakePipe, {}};
        m_stderr.reset(errPipe[0]);
        UniqueFd errWrite(errPipe[1]);
        fcntl(m_stderr.get(), F_SETFL, fcntl(m_stderr.get(), F_GETFL) | O_NONBLOCK);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path));
        for (auto& name : names)
            argv.push_back(name.data());
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>(kChildPath), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fifo.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
        posix_spawn_file_actions_addclose(&actions, m_stderr.get());
        posix_spawn_file_actions_addclose(&actions, errWrite.get());
        posix_spawn_file_actions_addclose(&actions, fifo.get());
        const int error = posix_spawn(&m_pid, path, &actions, nullptr, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            m_pid = -1;
            return Failure{ExitStatus::cannotStartESLogger,
                "error: cannot start eslogger: " + std::string(std::strerror(error))};
        }
        return std::nullopt;
    }

    // Reads what eslogger has written to its standard error so far.
    void drain()
    {
        unsigned char chunk[kStderrChunk];
        for (;;) {
            const ssize_t got = read(m_stderr.get(), chunk, sizeof chunk);
            if (got <= 0)
                return;
            if (m_stderrText.size() < kStderrKeep)
                m_stderrText.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        }
    }

    // Waits `millis`, reading eslogger's standard error as it arrives: read
    // only between waits, the pipe would hold eslogger, and with it the
    // event stream, to one pipe's worth (64 KiB) of complaints a wait.
    void waitDraining(long millis)
    {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long left
                = millis - (now.tv_sec - start.tv_sec) * 1000 - (now.tv_nsec - start.tv_nsec) / 1000000;
            if (left <= 0)
                return;
            pollfd watch{m_stderr.get(), POLLIN, 0};
            const int ready = poll(&watch, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready > 0)
                drain();
            // An error, or a pipe whose writer has closed it, stays ready:
            // the rest of the wait is plain sleep.
            if (ready < 0 || (ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)) {
                sleepMillis(left);
                return;
            }
        }
    }

    // Reaps eslogger if it has ended. Its last words may then still sit in
    // the pipe, written after the previous drain, so it drains once more.
    bool reaped()
    {
        if (waitpid(m_pid, &m_waitStatus, WNOHANG) != m_pid)
            return false;
        drain();
        return true;
    }

    // Why eslogger ended: its complaint as UTF-8, made valid once after the
    // last read so that a character split between two reads is kept whole.
    std::string exitText() const
    {
        const std::string valid = UTF8::lossy(m_stderrText);
        const auto text = trimmed(valid);
        if (!text.empty())
            return std::string(text);
        if (WIFSIGNALED(m_waitStatus))
            return "eslogger was killed by signal " + std::to_string(WTERMSIG(m_waitStatus));
        return "eslogger exited with status " + std::to_string(m_waitStatus >> 8);
    }

    // SIGTERM, then SIGKILL if it has not ended about 2 s later.
    void stop()
    {
        kill(m_pid, SIGTERM);
        for (int polls = 0; polls < kStopPolls; ++polls) {
            if (reaped())
                return;
            sleepMillis(100);
        }
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &m_waitStatus, 0) < 0 && errno == EINTR) { }
    }

private:
    pid_t m_pid = -1;
    UniqueFd m_stderr;
    std::string m_stderrText;
    int m_waitStatus = 0;
};

// The start-up wait: eslogger counts as started when it is still there
// after about 1.5 s.
bool survivesStartup(ESLogger& eslogger)
{
    for (int pass = 0; pass < kStartupPasses; ++pass) {
        eslogger.waitDraining(100);
        if (eslogger.reaped())
            return false;
    }
    return true;
}

// Once a second until eslogger ends by itself (true) or the application or
// the FIFO is gone (false).
bool supervise(ESLogger& eslogger, const ProcessWatch& app, int dirFD, const FIFOPlace& where)
{
    for (;;) {
        eslogger.waitDraining(1000);
        if (eslogger.reaped())
            return true;
        struct stat info { };
        const bool fifoThere = fstatat(dirFD, where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!app.alive() || !fifoThere)
            return false;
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

std::optional<std::int32_t> parseAppPID(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    if (value < 2)
        return std::nullopt;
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
    const UniqueFd fd(openat(dirFD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        return;
    const auto nul = text.find('\0');
    std::string line(text.substr(0, nul));
    line.push_back('\n');
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t done = write(fd.get(), line.data() + written, line.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += static_cast<std::size_t>(done);
    }
}

ExitStatus run(const std::string& fifoPath, std::int32_t appPID, const std::vector<std::string>& events,
    const char* esloggerPath)
{
    signal(SIGPIPE, SIG_IGN);
    reserveStandardDescriptors();

    const FIFOPlace where = place(fifoPath);
    const TrustedFolder trusted = openTrustedFolder(where.folder, appPID);
    const UniqueFd& dir = trusted.fd;
    if (!dir)
        return ExitStatus::refused;
    const auto fail = [&](const Failure& failure) {
        if (!failure.report.empty())
            report(failure.report, kStatusFile.data(), dir.get());
        return failure.status;
    };
    // A private folder of the user's own that lies elsewhere is told why:
    // writing the reason into it gives the user nothing they could not do.
    if (const auto why = CaptureFolder::refusal(dir.get(), trusted.owner))
        return fail({ExitStatus::refused, "error: " + *why});
    const ProcessWatch app(appPID);

    std::vector<std::string> names = validNames(events);
    if (names.empty())
        return fail({ExitStatus::refused, "error: no valid event types were requested"});
    OpenedFIFO fifo = openFIFO(dir.get(), where, fifoPath);
    if (fifo.failure)
        return fail(*fifo.failure);

    ESLogger eslogger;
    if (const auto failure = eslogger.spawn(esloggerPath, std::move(names), std::move(fifo.fd)))
        return fail(*failure);
    if (!survivesStartup(eslogger))
        return fail({ExitStatus::endedAtStartup, "error: " + eslogger.exitText()});
    report("pid " + std::to_string(getpid()), kStatusFile.data(), dir.get());

    if (supervise(eslogger, app, dir.get(), where))
        report(eslogger.exitText(), kExitFile.data(), dir.get());
    else
        eslogger.stop();
    return ExitStatus::stopped;
}

void runIfRequested(int argc, const char* const* argv, const char* esloggerPath)
{
    if (argc < 5 || argv[1] != kHelperFlag)
        return;
    closeInheritedDescriptors();
    const auto appPID = parseAppPID(argv[3]);
    if (!appPID)
        std::exit(static_cast<int>(ExitStatus::refused));
    // Nothing may leave the helper's one thread: out of memory, it ends
    // like any refused start, and the application's wait names it.
    int status = static_cast<int>(ExitStatus::refused);
    try {
        status = static_cast<int>(run(argv[2], *appPID, splitEventNames(argv[4]), esloggerPath));
    } catch (...) { }
    std::exit(status);
}

} // namespace ESLoggerHelper
