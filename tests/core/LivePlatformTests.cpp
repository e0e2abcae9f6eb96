/*
 * Tests the rules for folders that hold captures and the watch on a process against the real
 * system: files, modes, environment, umask and a forked child. Two tables drive the checks of
 * which parents are allowed and when XDG_RUNTIME_DIR is used; further tests create folders and
 * follow a child from running through zombie to reaped. Environment and umask belong to the whole
 * process, so the tests that change them put the old values back for those that follow.
 */
#include "Platform/CaptureFolder.h"
#include "Platform/ProcessWatch.h"

#include "../support/ScratchFolder.h"
#include "../support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own and removes it afterwards, also when the test body stopped
// at a failed assertion.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeScratchFolder("quessabrin-platform-test");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure instead of throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
};

// Where a capture folder may lie, for the window that makes it and the root
// helper that checks it alike: /tmp, the owner's own runtime folder, or
// beneath them; the comparison is by whole path components.
struct ParentCase {
    const char* name;
    const char* realParent;
    // The uid is passed in rather than taken from the running user, so the table gives the same
    // results whoever runs it.
    uid_t owner;
    bool allowed;
};

class CaptureFolderParent : public ::testing::TestWithParam<ParentCase> { };

// The uids 10000 and 100 guard the comparison by whole components: "/run/user/10000" begins with
// "/run/user/1000" as text, but is another user's folder. "/tmpfoo" does the same for "/tmp".
const ParentCase kParentCases[] = {
    {"Tmp", "/tmp", 1000, true},
    {"BeneathTmp", "/tmp/a/b", 1000, true},
    {"OwnRuntimeFolder", "/run/user/1000", 1000, true},
    {"BeneathOwnRuntimeFolder", "/run/user/1000/app", 1000, true},
    {"RootRuntimeFolder", "/run/user/0", 0, true},
    {"AnotherUsersRuntimeFolder", "/run/user/1001", 1000, false},
    {"RuntimeFolderWithLongerUID", "/run/user/10000", 1000, false},
    {"RuntimeFolderWithShorterUID", "/run/user/100", 1000, false},
    {"RuntimeFoldersParent", "/run/user", 1000, false},
    {"TmpLookalike", "/tmpfoo", 1000, false},
    {"VarTmp", "/var/tmp", 1000, false},
    {"PrivateRuntimeFolderElsewhere", "/home/user/.runtime", 1000, false},
    {"Root", "/", 1000, false},
    {"Empty", "", 1000, false},
    {"Relative", "tmp", 1000, false},
};

TEST_P(CaptureFolderParent, OneRuleForTheWindowAndTheHelper)
{
    const ParentCase& c = GetParam();
    EXPECT_EQ(CaptureFolder::mayHoldCaptureFolders(c.realParent, c.owner), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(CaptureFolder, CaptureFolderParent, ::testing::ValuesIn(kParentCases),
    [](const auto& info) { return std::string(info.param.name); });

// $XDG_RUNTIME_DIR is the capture folder's parent only when it is a folder of
// this user's that nobody else may enter, in a place where the helper takes
// capture folders.
struct RuntimeCase {
    const char* name;
    enum class Kind { unset, empty, folder, file, missing } kind;
    mode_t mode;
    bool otherOwner; // needs root
    bool used;
    bool elsewhere = false; // outside /tmp and /run/user/<uid>
};

class UserTemporaryFolder : public ScratchFolder, public ::testing::WithParamInterface<RuntimeCase> {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // Copied into a string, because a later setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_saved = old;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        if (!m_elsewhere.empty()) {
            std::error_code ignored;
            fs::remove_all(m_elsewhere, ignored);
        }
        ScratchFolder::TearDown();
    }

    // Empty when the variable was not set at all, so that teardown unsets it again instead of
    // leaving it set to "".
    std::optional<std::string> m_saved;
    // Stays empty except in the case that makes a second folder outside the scratch folder.
    fs::path m_elsewhere;
};

// Each refused case departs from "Private" in one respect. "AFile" has the mode 0700, so its type
// alone rules it out, and "Sticky" adds one bit to a mode that still gives others no access.
const RuntimeCase kRuntimeCases[] = {
    {"Unset", RuntimeCase::Kind::unset, 0, false, false},
    {"Empty", RuntimeCase::Kind::empty, 0, false, false},
    {"Private", RuntimeCase::Kind::folder, 0700, false, true},
    {"ReadableByOthers", RuntimeCase::Kind::folder, 0755, false, false},
    {"Sticky", RuntimeCase::Kind::folder, 01700, false, false},
    {"OwnedBySomeoneElse", RuntimeCase::Kind::folder, 0700, true, false},
    {"AFile", RuntimeCase::Kind::file, 0700, false, false},
    {"Missing", RuntimeCase::Kind::missing, 0, false, false},
    {"PrivateButElsewhere", RuntimeCase::Kind::folder, 0700, false, false, true},
};

TEST_P(UserTemporaryFolder, IsTheRuntimeFolderOnlyWhenPrivate)
{
    const RuntimeCase& c = GetParam();
    fs::path runtime = m_dir / "runtime";
    if (c.elsewhere) {
        // Not the working folder: a checkout or build tree may itself lie under /tmp.
        if (!fs::is_directory("/var/tmp"))
            GTEST_SKIP() << "no /var/tmp to stand for a folder outside the temporary ones";
        // mkdtemp writes the final name over the X's, so it needs a string it may change.
        std::string made = "/var/tmp/quessabrin-runtime-XXXXXX";
        ASSERT_NE(mkdtemp(made.data()), nullptr);
        // Recorded at once, so teardown removes the folder even if a later step fails or skips.
        m_elsewhere = made;
        runtime = m_elsewhere / "runtime";
    }
    switch (c.kind) {
    case RuntimeCase::Kind::unset:
        unsetenv("XDG_RUNTIME_DIR");
        break;
    case RuntimeCase::Kind::empty:
        setenv("XDG_RUNTIME_DIR", "", 1);
        break;
    case RuntimeCase::Kind::folder:
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask; chmod sets exactly the bits of the case, such as 0755
        // or 01700.
        ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
        if (c.otherOwner) {
            if (getuid() != 0)
                GTEST_SKIP() << "needs root to give the folder another owner";
            // Only root gets here, so an id other than 0 makes the folder somebody else's.
            ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
        }
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        break;
    case RuntimeCase::Kind::file:
        // The temporary stream is closed at the end of this statement, so the file exists before
        // its mode is set.
        std::ofstream(runtime) << "x";
        ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        break;
    case RuntimeCase::Kind::missing:
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        break;
    }
    EXPECT_EQ(CaptureFolder::userTemporaryFolder(), c.used ? runtime.string() : std::string("/tmp"));
}

INSTANTIATE_TEST_SUITE_P(CaptureFolder, UserTemporaryFolder, ::testing::ValuesIn(kRuntimeCases),
    [](const auto& info) { return std::string(info.param.name); });

using CaptureFolderCreate = ScratchFolder;

// A fresh name of the documented shape, private whatever the umask.
TEST_F(CaptureFolderCreate, MakesAPrivateFolderWithAFreshName)
{
    // This umask takes the owner's write bit too: a plain mkdir with 0700 would end up as 0500.
    const mode_t old = umask(0277);
    const auto first = CaptureFolder::create(m_dir.string());
    const auto second = CaptureFolder::create(m_dir.string());
    // Restored before the assertions, since a failed one returns at once and would leave the umask
    // to later tests.
    umask(old);

    ASSERT_EQ(first.error, 0);
    ASSERT_EQ(second.error, 0);
    EXPECT_NE(first.path, second.path);
    const std::string name = fs::path(first.path).filename().string();
    // Fatal on a wrong length, so the substr below starts within the name.
    ASSERT_EQ(name.size(), CaptureFolder::kNamePrefix.size() + 8);
    EXPECT_TRUE(name.starts_with(CaptureFolder::kNamePrefix));
    EXPECT_EQ(name.substr(CaptureFolder::kNamePrefix.size()).find_first_not_of("0123456789ABCDEF"),
        std::string::npos)
        << name;
    EXPECT_EQ(fs::path(first.path).parent_path(), m_dir);
    struct stat info { };
    ASSERT_EQ(stat(first.path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Never with intermediate folders: a missing parent is an error that names
// the folder tried.
TEST_F(CaptureFolderCreate, MissingParentFails)
{
    const fs::path parent = m_dir / "missing";
    const auto result = CaptureFolder::create(parent.string());
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_EQ(fs::path(result.path).parent_path(), parent);
    EXPECT_FALSE(fs::exists(parent));
}

// A child that has exited is gone at once, reaped or not: a zombie's pid still
// answers kill(pid, 0), its pidfd does not.
TEST(ProcessWatch, AZombieIsGone)
{
    // The pipe holds the child back: it blocks in read until the parent closes the write end, so
    // the watch is made while the child surely runs.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must close its own copy of the write end, or its read would never see the end
        // of the pipe.
        close(ready[1]);
        char byte = 0;
        [[maybe_unused]] const auto got = read(ready[0], &byte, 1);
        // _exit skips the exit handlers and stream buffers inherited from the test program, which
        // would otherwise run or be flushed twice.
        _exit(0);
    }
    close(ready[0]);
    const ProcessWatch watch(child);
    EXPECT_TRUE(watch.alive());

    close(ready[1]); // the child ends
    // Closing the pipe only lets the child go on; its exit comes some time later, so the test
    // polls.
    EXPECT_TRUE(waitUntil([&] { return !watch.alive(); }, std::chrono::seconds(20)));
    EXPECT_EQ(kill(child, 0), 0) << "still a zombie, so kill(pid, 0) alone would call it alive";
    // Reaps the child, which frees its pid. Until here the pid could not be reused, so the kill
    // above surely meant this child.
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(watch.alive());
}

TEST(ProcessWatch, NoPidIsAlwaysAlive)
{
    // Neither 0 nor -1 names a single process, so there is nothing whose end could be noticed and
    // the watch stays alive.
    EXPECT_TRUE(ProcessWatch(0).alive());
    EXPECT_TRUE(ProcessWatch(-1).alive());
    EXPECT_TRUE(ProcessWatch(getpid()).alive());
}

} // namespace
