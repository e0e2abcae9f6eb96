#include "Model/Graphemes.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(FileBytes, ReadsRegularFilesPipesAndRefusesFolders)
{
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-bytes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "capture.json";
    ASSERT_EQ(AtomicFile::write(file, "{\"a\":1}\n"), std::nullopt);
    const fs::path empty = dir / "empty.json";
    ASSERT_EQ(AtomicFile::write(empty, ""), std::nullopt);

    auto bytes = readFileBytes(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->view(), "{\"a\":1}\n");
    auto none = readFileBytes(empty);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    std::string error;
    EXPECT_FALSE(readFileBytes(dir, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readFileBytes(dir / "missing.json"));

    // A FIFO is read to its end, not mapped.
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string big(200000, 'x');
        ASSERT_EQ(::write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
        ::close(fd);
    });
    auto piped = readFileBytes(fifo);
    writer.join();
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped->size(), 200000u);

    // A large file is read in pieces; every byte lands in its place, the
    // last piece being a short one.
    std::string large((std::size_t{37} << 20) + 12345, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    const fs::path big = dir / "large.json";
    ASSERT_EQ(AtomicFile::write(big, large), std::nullopt);
    auto read = readFileBytes(big);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->view() == large);
    fs::remove_all(dir);
}

// Input with no end (a device, an endless pipe) or too large for memory
// stops at the read limit, lowered here to a few MiB, with a reason that
// names the limit. Up to the limit everything is read.
struct LimitCase {
    std::string_view name;
    enum class Source { regular, fifo, zero } source;
    std::size_t size; // bytes the file holds or the writer offers
    std::size_t limit;
    bool reads;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

const LimitCase kLimitCases[] = {
    {"EndlessDevice", LimitCase::Source::zero, 0, kMiB, false},
    {"PipeBeyondTheLimit", LimitCase::Source::fifo, 3 * kMiB, kMiB, false},
    {"PipeAtTheLimit", LimitCase::Source::fifo, kMiB, kMiB, true},
    {"SmallFileBeyondTheLimit", LimitCase::Source::regular, kMiB + 1, kMiB, false},
    {"SmallFileAtTheLimit", LimitCase::Source::regular, kMiB, kMiB, true},
    {"LargeFileBeyondTheLimit", LimitCase::Source::regular, 10 * kMiB, 9 * kMiB, false},
};

class ReadPastTheLimit : public testing::TestWithParam<LimitCase> { };

TEST_P(ReadPastTheLimit, StopsPastTheLimitAndSaysWhy)
{
    const LimitCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-limit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string content(c.size, 'x');
    std::string path = "/dev/zero";
    std::thread writer;
    if (c.source == LimitCase::Source::regular) {
        path = dir / "capture.json";
        ASSERT_EQ(AtomicFile::write(path, content), std::nullopt);
    } else if (c.source == LimitCase::Source::fifo) {
        path = dir / "pipe";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        writer = std::thread([&] {
            // The reader may close early: a write then fails instead of
            // raising SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open(path.c_str(), O_WRONLY);
            std::string_view rest = content;
            while (!rest.empty()) {
                const ssize_t written = ::write(fd, rest.data(), rest.size());
                if (written <= 0)
                    break;
                rest.remove_prefix(static_cast<std::size_t>(written));
            }
            ::close(fd);
        });
    }
    ReadError error;
    const auto bytes = readFileBytes(path, &error, c.limit);
    if (writer.joinable())
        writer.join();
    fs::remove_all(dir);
    if (c.reads) {
        ASSERT_TRUE(bytes) << error.reason;
        EXPECT_TRUE(bytes->view() == content);
        return;
    }
    EXPECT_FALSE(bytes);
    EXPECT_TRUE(error.overLimit);
    EXPECT_EQ(error.reason, readLimitMessage(c.limit));
}

INSTANTIATE_TEST_SUITE_P(FileBytes, ReadPastTheLimit, testing::ValuesIn(kLimitCases),
    [](const auto& info) { return std::string(info.param.name); });

constexpr std::size_t kGiB = std::size_t{1} << 30;

struct LimitSourceCase {
    std::string_view name;
    MemoryLimits limits;
    std::size_t bytes;
    std::string_view why;
};

const LimitSourceCase kLimitSourceCases[] = {
    {"MachineMemory", {16 * kGiB, {}, {}, {}}, 8 * kGiB, "half of this machine's memory"},
    {"AddressSpaceLimit", {16 * kGiB, 4 * kGiB, {}, {}}, 2 * kGiB,
        "half of the address-space limit, RLIMIT_AS"},
    {"DataSizeLimit", {16 * kGiB, 8 * kGiB, 2 * kGiB, {}}, kGiB, "half of the data-size limit, RLIMIT_DATA"},
    {"ControlGroupLimit", {16 * kGiB, 8 * kGiB, {}, kGiB}, kGiB / 2,
        "half of the control group's memory.max"},
    {"LooserLimitsLeaveTheMachine", {16 * kGiB, 64 * kGiB, 64 * kGiB, 32 * kGiB}, 8 * kGiB,
        "half of this machine's memory"},
    {"NothingKnown", {}, 4 * kGiB, ""},
};

class ReadLimitSource : public testing::TestWithParam<LimitSourceCase> { };

// The limit is half of the tightest bound on the process's memory, and its
// message says which bound that was.
TEST_P(ReadLimitSource, HalfOfTheTightestAndNamed)
{
    const auto& c = GetParam();
    const ReadLimit limit = readLimitFor(c.limits);
    EXPECT_EQ(limit.bytes, c.bytes);
    EXPECT_EQ(limit.why, c.why);
    const std::string message = readLimitMessage(limit);
    if (c.why.empty())
        EXPECT_EQ(message.find('('), std::string::npos) << message;
    else
        EXPECT_TRUE(message.ends_with(" (" + std::string(c.why) + ")")) << message;
}

INSTANTIATE_TEST_SUITE_P(FileBytes, ReadLimitSource, testing::ValuesIn(kLimitSourceCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileBytes, ReadLimitMessages)
{
    EXPECT_EQ(readLimitMessage(3 * kMiB / 2), "larger than the read limit of 1.6 MB");
    EXPECT_EQ(readLimitMessage(512), "larger than the read limit of 512 bytes");
    EXPECT_EQ(readLimitMessage(ReadLimit(kGiB / 2, "half of the control group's memory.max")),
        "larger than the read limit of 536.9 MB (half of the control group's memory.max)");
    const auto physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES))
        * static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
    EXPECT_LE(defaultReadLimit().bytes, physical / 2);
    EXPECT_FALSE(defaultReadLimit().why.empty());
}

// The control group's memory.max is followed from the process's own group up
// to the root, as a parent's limit holds below it; "max" sets none, and a
// machine with cgroup v1 alone, or none, gives none.
TEST(FileBytes, ControlGroupLimitIsTheTightestOnTheWayUp)
{
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-cgroup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path root = dir / "cgroup";
    fs::create_directories(root / "user.slice" / "app.scope");
    const auto put = [](const fs::path& path, const std::string& text) {
        ASSERT_EQ(AtomicFile::write(path, text), std::nullopt);
    };
    put(dir / "self", "0::/user.slice/app.scope\n");
    put(root / "user.slice" / "memory.max", "1073741824\n");
    put(root / "user.slice" / "app.scope" / "memory.max", "max\n");
    const auto limitOf
        = [&] { return systemMemoryLimits((dir / "self").string(), root.string()).controlGroup; };
    EXPECT_EQ(limitOf(), kGiB);

    put(root / "user.slice" / "app.scope" / "memory.max", "536870912\n");
    EXPECT_EQ(limitOf(), kGiB / 2);

    put(root / "memory.max", "1048576\n"); // a namespace's root may hold the container's limit
    EXPECT_EQ(limitOf(), kMiB);

    put(dir / "self", "0::/\n");
    EXPECT_EQ(limitOf(), kMiB);
    fs::remove(root / "memory.max");
    EXPECT_EQ(limitOf(), std::nullopt);

    put(dir / "self", "4:memory:/user.slice\n1:name=systemd:/user.slice\n");
    EXPECT_EQ(limitOf(), std::nullopt);
    EXPECT_EQ(systemMemoryLimits((dir / "none").string(), root.string()).controlGroup, std::nullopt);
    fs::remove_all(dir);
}

// A FIFO never holds a read for ever: without a writer the read waits,
// looking at the cancel flag, and a writer that comes later is read whole.
TEST(FileBytes, AFifoWithoutAWriterWaitsOnlyUntilCancelled)
{
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-fifo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Should the read hang, a writer after ten seconds releases it, so the
    // test fails instead of hanging.
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread guard([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
        for (int wait = 0; wait < 100 && !done; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done)
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    ReadError error;
    const auto cancelled = readFileBytes(fifo.string(), &error, ReadLimit(kMiB), &cancel);
    done = true;
    guard.join();
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(error.cancelled);
    EXPECT_FALSE(error.overLimit);

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_EQ(::write(fd, "{}\n", 3), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(fd, "{}\n", 3), 3);
        ::close(fd);
    });
    std::atomic<bool> never{false};
    const auto read = readFileBytes(fifo.string(), &error, ReadLimit(kMiB), &never);
    late.join();
    ASSERT_TRUE(read) << error.reason;
    EXPECT_EQ(read->view(), "{}\n{}\n");
    fs::remove_all(dir);
}

TEST(Graphemes, CutsWholeUserPerceivedCharacters)
{
    const std::tuple<std::string_view, std::size_t, std::string_view> cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"", 2, ""},
        {"e\xCC\x81"
         "abc",
            1, "e\xCC\x81"}, // e + combining acute is one character
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
         "x",
            1, "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}, // a flag
        {"\xC3\xA9t\xC3\xA9!", 3, "\xC3\xA9t\xC3\xA9"},
    };
    for (auto [text, count, want] : cases)
        EXPECT_EQ(prefixGraphemes(text, count), want);
}

} // namespace
