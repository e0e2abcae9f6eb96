/*
 * Checks that a lock file has one holder at a time, within a process and across a fork, and that
 * the lock follows a move and ends with its holder. Each test gets a fresh folder from the
 * fixture.
 */
#include "Support/FileLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    FileLockTest()
        : dir(fs::temp_directory_path() / ("quessabrin-lock-" + std::to_string(::getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~FileLockTest() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST_F(FileLockTest, OneHolderAtATimeAcrossProcesses)
{
    const std::string path = dir / "alerts.json.lock";
    FileLock first = FileLock::acquire(path);
    ASSERT_EQ(first.state(), FileLock::State::held) << first.error();
    EXPECT_EQ(FileLock::acquire(path).state(), FileLock::State::heldElsewhere);

    // Another process is refused while the lock is held, without waiting.
    const pid_t child = ::fork();
    // The child leaves through _exit, so it does not run the fixture's destructor, which would
    // delete the folder under the parent.
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(FileLock::acquire(path).state() == FileLock::State::heldElsewhere ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    FileLock moved = std::move(first); // the lock moves with the object
    EXPECT_EQ(FileLock::acquire(path).state(), FileLock::State::heldElsewhere);
    // Assigning an empty lock releases the one held, so the next acquire succeeds.
    moved = FileLock();
    EXPECT_EQ(FileLock::acquire(path).state(), FileLock::State::held);

    const FileLock nowhere = FileLock::acquire(dir / "missing" / "x.lock");
    EXPECT_EQ(nowhere.state(), FileLock::State::unavailable);
    EXPECT_FALSE(nowhere.error().empty());
}

TEST_F(FileLockTest, TheLockFileNameFitsBesideAnyName)
{
    EXPECT_EQ(FileLock::besides("/data/alerts.json"), "/data/alerts.json.lock");
    EXPECT_EQ(FileLock::besides("alerts.json"), "alerts.json.lock");
    // With .lock the name would have 259 characters, over the usual limit of 255, so it is cut to
    // 250 before the suffix.
    const std::string name(254, 'n');
    const fs::path lock = FileLock::besides((dir / name).string());
    EXPECT_EQ(lock, dir / (name.substr(0, 250) + ".lock"));
    EXPECT_EQ(FileLock::acquire(lock).state(), FileLock::State::held);
}

} // namespace
