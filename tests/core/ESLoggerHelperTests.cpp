#include "Live/ESLoggerHelper.h"

#include "../support/ScratchFolder.h"
#include "../support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Set in a death test's forked child. The child inherits the memory that the
// parser pool's threads keep for their next parse, but not the threads, so
// LeakSanitizer would report that memory as leaked when the child exits.
bool forkedChild = false;

} // namespace

// LeakSanitizer asks this at exit: the child's leak check is off, the test
// program's own stays on. Without LeakSanitizer nothing calls it.
extern "C" int __lsan_is_turned_off()
{
    return forkedChild ? 1 : 0;
}

namespace {

namespace fs = std::filesystem;
using namespace ESLoggerHelper;

constexpr uid_t kOtherUser = 65534;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForFile(const fs::path& path)
{
    return waitUntil([&] { return fs::exists(path) && !readFile(path).empty(); }, std::chrono::seconds(20));
}

// The helper's exit status as the number its starter sees.
int runHelper(const std::string& fifoPath, std::int32_t appPID, const std::vector<std::string>& events,
    const char* esloggerPath)
{
    return static_cast<int>(run(fifoPath, appPID, events, esloggerPath));
}

bool processGone(pid_t pid)
{
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// A private capture folder with its FIFO held open the way the application
// holds it, plus a separate folder for stand-in eslogger scripts.
class HelperRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeScratchFolder("quessabrin-live-test");
        ASSERT_FALSE(m_dir.empty());
        m_scripts = makeScratchFolder("quessabrin-live-scripts");
        ASSERT_FALSE(m_scripts.empty());
    }

    void TearDown() override
    {
        if (m_readFD >= 0)
            close(m_readFD);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
        fs::remove_all(m_scripts, ignored);
    }

    void makeFIFO()
    {
        ASSERT_EQ(mkfifo(fifo().c_str(), 0600), 0);
        m_readFD = open(fifo().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_readFD, 0);
    }

    std::string script(std::string_view name, std::string_view body)
    {
        const fs::path path = m_scripts / std::string(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
        return path.string();
    }

    std::string fifo() const { return (m_dir / "pipe").string(); }
    fs::path statusFile() const { return m_dir / "helper.status"; }
    fs::path exitFile() const { return m_dir / "helper.exit"; }

    std::string drainFIFO()
    {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(m_readFD, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    fs::path m_dir;
    fs::path m_scripts;
    int m_readFD = -1;
};

TEST(ESLoggerHelperNames, ValidEventNames)
{
    const std::pair<std::string, bool> cases[] = {
        {"exec", true},
        {"btm_launch_item_add", true},
        {"_", true},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"", false},
        {"Exec", false},
        {"open2", false},
        {"file-open", false},
        {"exec ", false},
        {"\xC3\xA9xec", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(isValidEventName(name), valid) << name;
}

TEST(ESLoggerHelperNames, SplitDropsEmptyPieces)
{
    EXPECT_EQ(splitEventNames("a,,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(splitEventNames(",exec,"), (std::vector<std::string>{"exec"}));
    EXPECT_TRUE(splitEventNames("").empty());
    EXPECT_TRUE(splitEventNames(",,").empty());
}

// Digits only, from 2 to the largest 32-bit pid: a sign, a blank, 0, 1 or an
// overflow names no application.
TEST(ESLoggerHelperNames, ParseAppPID)
{
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"123", 123},
        {"2", 2},
        {"0002", 2},
        {"2147483647", 2147483647},
        {"1", std::nullopt},
        {"0", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"+42", std::nullopt},
        {"-7", std::nullopt},
        {"-2147483648", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& [text, pid] : cases)
        EXPECT_EQ(parseAppPID(text), pid) << text;
}

TEST(ESLoggerHelperEntry, ReturnsWhenNotRequested)
{
    const char* tooFew[] = {"quessabrin", "--eslogger-helper", "/tmp/x/pipe", "1"};
    runIfRequested(4, tooFew, "/nonexistent");
    const char* otherFlag[] = {"quessabrin", "--eslogger-helpers", "/tmp/x/pipe", "1", "exec"};
    runIfRequested(5, otherFlag, "/nonexistent");
    SUCCEED();
}

TEST(ESLoggerHelperEntryDeathTest, ExitsWithTheRunStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string pid = std::to_string(getpid());
    const char* args[] = {
        "quessabrin", "--eslogger-helper", "/nonexistent-quessabrin-dir/pipe", pid.c_str(), "exec", "extra"};
    EXPECT_EXIT(runIfRequested(6, args, "/nonexistent"), ::testing::ExitedWithCode(2), "");
}

// Failures before or during the start-up wait: exit status and status line.
struct StartCase {
    const char* name;
    const char* scriptBody; // nullptr: eslogger path that does not exist
    std::vector<std::string> events;
    enum class Pipe { fifo, unreadFIFO, regularFile, missing } pipe;
    const char* preexistingStatus;
    int status;
    std::string statusText; // "{fifo}" stands for the FIFO path
};

class HelperStart : public HelperRun, public ::testing::WithParamInterface<StartCase> { };

const StartCase kStartCases[] = {
    {"NotPermitted", "echo NOT_PERMITTED >&2; exit 1", {"exec"}, StartCase::Pipe::fifo, nullptr, 7,
        "error: NOT_PERMITTED\n"},
    {"SilentExit", "exit 1", {"exec"}, StartCase::Pipe::fifo, nullptr, 7,
        "error: eslogger exited with status 1\n"},
    {"InvalidUTF8Stderr", "printf '  bad \\377 byte\\n\\n' >&2; exit 3", {"exec"}, StartCase::Pipe::fifo,
        nullptr, 7, "error: bad \xEF\xBF\xBD byte\n"},
    {"StatusKeptWhenPresent", "exit 1", {"exec"}, StartCase::Pipe::fifo, "keep", 7, "keep"},
    {"KilledAtStart", "kill -9 $$", {"exec"}, StartCase::Pipe::fifo, nullptr, 7,
        "error: eslogger was killed by signal 9\n"},
    {"MissingESLogger", nullptr, {"exec"}, StartCase::Pipe::fifo, nullptr, 6,
        "error: cannot start eslogger: No such file or directory\n"},
    {"NoValidNames", "exit 0", {"Exec", "open2", "file-open", ""}, StartCase::Pipe::fifo, nullptr, 2,
        "error: no valid event types were requested\n"},
    {"NotAFIFO", "exit 0", {"exec"}, StartCase::Pipe::regularFile, nullptr, 2,
        "error: {fifo} is not a FIFO\n"},
    {"MissingFIFO", "exit 0", {"exec"}, StartCase::Pipe::missing, nullptr, 4,
        "error: cannot open FIFO: No such file or directory\n"},
    {"FIFOWithoutReader", "exit 0", {"exec"}, StartCase::Pipe::unreadFIFO, nullptr, 4,
        "error: cannot open FIFO: No such device or address\n"},
};

TEST_P(HelperStart, ReportsTheFailure)
{
    const StartCase& c = GetParam();
    switch (c.pipe) {
    case StartCase::Pipe::fifo:
        makeFIFO();
        break;
    case StartCase::Pipe::unreadFIFO:
        ASSERT_EQ(mkfifo(fifo().c_str(), 0600), 0);
        break;
    case StartCase::Pipe::regularFile:
        std::ofstream(fifo()) << "x";
        break;
    case StartCase::Pipe::missing:
        break;
    }
    if (c.preexistingStatus)
        std::ofstream(statusFile()) << c.preexistingStatus;
    const std::string eslogger
        = c.scriptBody ? script("eslogger", c.scriptBody) : (m_scripts / "absent").string();

    EXPECT_EQ(runHelper(fifo(), getpid(), c.events, eslogger.c_str()), c.status);

    std::string want = c.statusText;
    if (const auto at = want.find("{fifo}"); at != std::string::npos)
        want.replace(at, 6, fifo());
    EXPECT_EQ(readFile(statusFile()), want);
    EXPECT_FALSE(fs::exists(exitFile()));
}

INSTANTIATE_TEST_SUITE_P(ESLoggerHelper, HelperStart, ::testing::ValuesIn(kStartCases),
    [](const auto& info) { return std::string(info.param.name); });

// A malformed application pid ends the helper before it touches the folder:
// status 2 and no report. Read leniently it was 0, which skipped the check
// that the folder belongs to the application's user.
struct BadPIDCase {
    const char* name;
    const char* pid;
};

class HelperBadPIDDeathTest : public HelperRun, public ::testing::WithParamInterface<BadPIDCase> { };

const BadPIDCase kBadPIDCases[] = {
    {"Letters", "abc"},
    {"Empty", ""},
    {"Zero", "0"},
    {"One", "1"},
    {"Negative", "-5"},
    {"Signed", "+5"},
    {"Overflow", "4294967298"},
    {"TrailingBlank", "5 "},
    {"Hexadecimal", "0x10"},
};

TEST_P(HelperBadPIDDeathTest, ExitsTwoAndWritesNothing)
{
    // Forked, not re-run: the child must use this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    makeFIFO();
    // Owned by someone other than root, so that a run without an application
    // pid trusts it: only the parse can keep the helper out.
    if (getuid() == 0) {
        ASSERT_EQ(chown(m_dir.c_str(), kOtherUser, kOtherUser), 0);
    }
    const auto eslogger = script("eslogger", "exit 0");
    const std::string path = fifo();
    const char* args[] = {"quessabrin", "--eslogger-helper", path.c_str(), GetParam().pid, "Bad"};

    EXPECT_EXIT(
        {
            forkedChild = true;
            runIfRequested(5, args, eslogger.c_str());
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_FALSE(fs::exists(statusFile()));

    EXPECT_EQ(runHelper(path, 0, {"Bad"}, eslogger.c_str()), 2);
    EXPECT_EQ(readFile(statusFile()), "error: no valid event types were requested\n")
        << "a run without an application pid writes into this folder";
}

INSTANTIATE_TEST_SUITE_P(ESLoggerHelper, HelperBadPIDDeathTest, ::testing::ValuesIn(kBadPIDCases),
    [](const auto& info) { return std::string(info.param.name); });

// A descriptor the helper's starter left open is closed before eslogger
// starts: the stand-in lists what it holds, then fails the start-up.
TEST_F(HelperRun, ESLoggerInheritsNoDescriptorFromTheStarter)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    makeFIFO();
    const auto listing = m_scripts / "descriptors";
    const auto inherited = m_scripts / "inherited";
    const auto eslogger = script("eslogger", "ls -l /proc/$$/fd > " + listing.string() + "; exit 1");
    const std::string path = fifo();
    const std::string pid = std::to_string(getpid());
    const char* args[] = {"quessabrin", "--eslogger-helper", path.c_str(), pid.c_str(), "exec"};

    EXPECT_EXIT(
        {
            forkedChild = true;
            // Open across exec, as a careless starter leaves it.
            if (open(inherited.c_str(), O_CREAT | O_WRONLY, 0600) < 0)
                _exit(99);
            runIfRequested(5, args, eslogger.c_str());
        },
        ::testing::ExitedWithCode(7), "");
    const std::string held = readFile(listing);
    EXPECT_NE(held.find(path), std::string::npos) << "standard output is the FIFO:\n" << held;
    EXPECT_EQ(held.find(inherited.string()), std::string::npos) << held;
}

TEST_F(HelperRun, KeepsAtMostAboutEightKiBOfStderr)
{
    makeFIFO();
    const auto eslogger = script("eslogger", "head -c 20000 /dev/zero | tr '\\0' x >&2; exit 1");
    EXPECT_EQ(runHelper(fifo(), getpid(), {"exec"}, eslogger.c_str()), 7);
    const auto text = readFile(statusFile());
    EXPECT_EQ(text.substr(0, 8), "error: x");
    const auto kept = text.size() - std::string_view("error: \n").size();
    EXPECT_GE(kept, 8192u);
    EXPECT_LE(kept, 8192u + 4095u);
}

// Folders the helper refuses, with status 2. Into one that someone else
// could have made or changed nothing is written; a private folder of the
// user's own that lies outside the temporary folders is told why.
struct FolderCase {
    const char* name;
    mode_t mode;
    uid_t owner;
    bool withAppPID;
    enum class Path { direct, symlink, outsideTemporary } path;
    bool toldWhy;
};

class HelperFolder : public HelperRun, public ::testing::WithParamInterface<FolderCase> { };

const FolderCase kFolderCases[] = {
    {"GroupWritable", 0770, 0, true, FolderCase::Path::direct, false},
    {"OthersWritable", 0702, 0, true, FolderCase::Path::direct, false},
    {"RootOwnedWithoutAppPID", 0700, 0, false, FolderCase::Path::direct, false},
    {"OwnerIsNotTheAppUser", 0700, kOtherUser, true, FolderCase::Path::direct, false},
    {"SymbolicLink", 0700, 0, true, FolderCase::Path::symlink, false},
    {"OutsideTheTemporaryFolders", 0700, 0, true, FolderCase::Path::outsideTemporary, true},
    {"OthersWritableOutsideTheTemporaryFolders", 0702, 0, true, FolderCase::Path::outsideTemporary, false},
};

TEST_P(HelperFolder, RefusesIt)
{
    const FolderCase& c = GetParam();
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to give the folder another owner";
    fs::path dir = m_dir;
    if (c.path == FolderCase::Path::outsideTemporary) {
        // Not the working folder: a checkout or build tree may itself lie under /tmp.
        dir = fs::path("/var/tmp") / ("quessabrin-live-outside-" + std::to_string(getpid()));
        if (!fs::is_directory(dir.parent_path()))
            GTEST_SKIP() << "no /var/tmp to stand for a folder outside the temporary ones";
        fs::remove_all(dir);
        ASSERT_TRUE(fs::create_directory(dir));
    }
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    m_readFD = open((dir / "pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(m_readFD, 0);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    ASSERT_EQ(chown(dir.c_str(), c.owner, c.owner), 0);
    fs::path passed = dir;
    if (c.path == FolderCase::Path::symlink) {
        passed = m_scripts / "link";
        fs::create_directory_symlink(dir, passed);
    }
    const auto eslogger = script("eslogger", "exit 0");

    EXPECT_EQ(
        runHelper((passed / "pipe").string(), c.withAppPID ? getpid() : 0, {"exec"}, eslogger.c_str()), 2);
    if (c.toldWhy)
        EXPECT_EQ(readFile(dir / "helper.status"),
            "error: the capture folder " + dir.string() + " is outside /tmp and /run/user/"
                + std::to_string(c.owner) + "\n");
    else
        EXPECT_FALSE(fs::exists(dir / "helper.status"));
    if (dir != m_dir)
        fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(ESLoggerHelper, HelperFolder, ::testing::ValuesIn(kFolderCases),
    [](const auto& info) { return std::string(info.param.name); });

// The full life: start, events through the FIFO, then the FIFO folder is
// removed and eslogger gets SIGTERM, which is enough. No application pid: only
// the folder's removal can stop it.
TEST_F(HelperRun, StopsESLoggerWhenTheFolderGoes)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to give the folder another owner";
    makeFIFO();
    ASSERT_EQ(chown(m_dir.c_str(), kOtherUser, kOtherUser), 0);
    const auto marker = m_scripts / "marker";
    const auto eslogger = script("eslogger",
        "trap 'echo \"term $*\" > " + marker.string() + "; exit 0' TERM\n"
            + "printf '{\"a\":1}\\n{\"b\":2}\\n'\n" + "while :; do sleep 0.1; done");
    int status = -1;
    std::thread helper([&] { status = runHelper(fifo(), 0, {"exec", "Bad", "open"}, eslogger.c_str()); });

    ASSERT_TRUE(waitForFile(statusFile()));
    EXPECT_EQ(readFile(statusFile()), "pid " + std::to_string(getpid()) + "\n");
    EXPECT_EQ(drainFIFO(), "{\"a\":1}\n{\"b\":2}\n");

    fs::remove_all(m_dir);
    helper.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(marker), "term exec open\n");
}

// eslogger that says much on its standard error still streams: its
// complaints are read as they come, not a pipe's worth at a time.
TEST_F(HelperRun, ReadsStderrAsItComesSoTheStreamGoesOn)
{
    makeFIFO();
    const auto eslogger = script(
        "eslogger", "head -c 4000000 /dev/zero | tr '\\0' x >&2\nprintf '{\"a\":1}\\n'\nexec sleep 30");
    const pid_t app = fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        pause();
        _exit(0);
    }
    int status = -1;
    std::thread helper([&] { status = runHelper(fifo(), app, {"exec"}, eslogger.c_str()); });

    // Read a pipe's worth a second, the 4 MB would take over a minute.
    std::string streamed;
    EXPECT_TRUE(
        waitUntil([&] { return (streamed += drainFIFO()) == "{\"a\":1}\n"; }, std::chrono::seconds(30)));

    kill(app, SIGKILL);
    helper.join();
    waitpid(app, nullptr, 0);
    EXPECT_EQ(status, 0);
}

// eslogger ignores SIGTERM and the application dies: SIGKILL follows.
TEST_F(HelperRun, StopsESLoggerWhenTheApplicationDies)
{
    makeFIFO();
    const auto pidFile = m_scripts / "pid";
    const auto eslogger
        = script("eslogger", "trap '' TERM\necho $$ > " + pidFile.string() + "\nexec sleep 30");
    const pid_t app = fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        pause();
        _exit(0);
    }
    int status = -1;
    std::thread helper([&] { status = runHelper(fifo(), app, {"exec"}, eslogger.c_str()); });

    ASSERT_TRUE(waitForFile(statusFile()));
    ASSERT_TRUE(waitForFile(pidFile));
    const pid_t esloggerPID = std::stoi(readFile(pidFile));

    kill(app, SIGKILL); // left unreaped until the helper is done: a zombie is dead too
    helper.join();
    waitpid(app, nullptr, 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(processGone(esloggerPID));
    EXPECT_TRUE(fs::exists(fifo()));
    EXPECT_FALSE(fs::exists(exitFile()));
}

// eslogger ends by itself after the start-up: "helper.exit" says why. Each
// case takes a few seconds, so each is a test of its own and they run in parallel.
struct EndCase {
    const char* name;
    const char* scriptBody;
    const char* exitText;
};

class HelperEnd : public HelperRun, public ::testing::WithParamInterface<EndCase> { };

const EndCase kEndCases[] = {
    {"Complaint", "sleep 2; echo ' lost the ES client ' >&2; exit 3", "lost the ES client\n"},
    {"NotPermittedLater", "sleep 2; echo NOT_PERMITTED >&2; exit 1", "NOT_PERMITTED\n"},
    {"SilentExit", "sleep 2; exit 3", "eslogger exited with status 3\n"},
    {"KilledBySignal", "sleep 2; kill -9 $$", "eslogger was killed by signal 9\n"},
    {"ComplaintThenSignal", "sleep 2; echo 'out of memory' >&2; kill -9 $$", "out of memory\n"},
};

TEST_P(HelperEnd, WritesTheExitText)
{
    const EndCase& c = GetParam();
    makeFIFO();
    const auto eslogger = script("eslogger", c.scriptBody);
    EXPECT_EQ(runHelper(fifo(), getpid(), {"exec"}, eslogger.c_str()), 0);
    EXPECT_EQ(readFile(statusFile()), "pid " + std::to_string(getpid()) + "\n");
    EXPECT_EQ(readFile(exitFile()), c.exitText);
}

INSTANTIATE_TEST_SUITE_P(ESLoggerHelper, HelperEnd, ::testing::ValuesIn(kEndCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperRun, ReportWritesOnceUpToNUL)
{
    const int dirFD = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFD, 0);
    report(std::string_view("first\0hidden", 12), "helper.status", dirFD);
    report("second", "helper.status", dirFD);
    close(dirFD);
    EXPECT_EQ(readFile(statusFile()), "first\n");
}

} // namespace
