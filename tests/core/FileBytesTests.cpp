/*
 * Checks how a capture is read into memory and where reading must stop. Files, pipes and a device
 * go through readFileBytes, first without an explicit limit and then against small limits on both
 * sides of the boundary. Further tables check how readLimitFor turns memory bounds into a limit,
 * how the messages name the bound, and how systemMemoryLimits finds a control group's limit in a
 * made-up folder tree. The last tests cover a FIFO without a writer, and the cutting of text at
 * whole characters.
 */
#include "Model/Graphemes.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(FileBytes, ReadsRegularFilesPipesAndRefusesFolders)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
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
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread. The 200000 bytes exceed the usual 64 KiB pipe buffer, so the reader has to come back
    // for more.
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
    // Each page of 4096 bytes starts the letters at another place: byte 0 is a, byte 1 is h and
    // byte 4096 is v, as (28672 + 1) % 26 = 21. Without the page term the text would repeat every
    // 26 bytes, and a piece put in the wrong place could go unnoticed.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    const fs::path big = dir / "large.json";
    ASSERT_EQ(AtomicFile::write(big, large), std::nullopt);
    auto read = readFileBytes(big);
    ASSERT_TRUE(read);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of 37 MiB.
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

// The limit is inclusive: a file or pipe of exactly 1 MiB is read under a limit of 1 MiB, and one
// byte more is refused. For the device the size is unused, since it never ends.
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
            // The mask holds for this thread alone. A write to the closed pipe then returns -1 and
            // ends the loop below, where the signal's default action would end the whole test
            // process.
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            const int fd = ::open(path.c_str(), O_WRONLY);
            std::string_view rest = content;
            // A write may take only part of the data, so the rest is offered again until nothing
            // is left or the reader has gone.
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
    // The writer uses path and content by reference, so it must end before they go out of scope;
    // destroying a thread that is still joinable would also terminate the program.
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
    // The limit is given as a bare number, without a memory bound behind it, so the reason is the
    // read-limit message and not the one about memory needed.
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

// What the program takes whatever it reads, beside three bytes a byte of capture.
constexpr std::size_t kProgram = std::size_t{96} << 20;

// The expected size is the tightest bound less 96 MiB, divided by three and rounded down. For a
// bound of 1 GiB that is (1073741824 - 100663296) / 3 = 324359509 bytes. A bound of 64 MiB is
// below the fixed part and must give 0, not a wrapped-around subtraction. With no bound known the
// limit is 4 GiB and no reason is named.
const LimitSourceCase kLimitSourceCases[] = {
    {"MachineMemory", {16 * kGiB, {}, {}, {}}, (16 * kGiB - kProgram) / 3,
        "for the analysis to fit in this machine's memory"},
    {"AddressSpaceLimit", {16 * kGiB, 4 * kGiB, {}, {}}, (4 * kGiB - kProgram) / 3,
        "for the analysis to fit in the address-space limit, RLIMIT_AS"},
    {"DataSizeLimit", {16 * kGiB, 8 * kGiB, 2 * kGiB, {}}, (2 * kGiB - kProgram) / 3,
        "for the analysis to fit in the data-size limit, RLIMIT_DATA"},
    {"ControlGroupLimit", {16 * kGiB, 8 * kGiB, {}, kGiB}, (kGiB - kProgram) / 3,
        "for the analysis to fit in the control group's memory limit"},
    {"LooserLimitsLeaveTheMachine", {16 * kGiB, 64 * kGiB, 64 * kGiB, 32 * kGiB}, (16 * kGiB - kProgram) / 3,
        "for the analysis to fit in this machine's memory"},
    {"LessThanTheProgramNeeds", {16 * kGiB, std::size_t{64} << 20, {}, {}}, 0,
        "for the analysis to fit in the address-space limit, RLIMIT_AS"},
    {"NothingKnown", {}, 4 * kGiB, ""},
};

class ReadLimitSource : public testing::TestWithParam<LimitSourceCase> { };

// The limit is the largest capture whose analysis fits in the tightest bound
// on the process's memory, and its message says which bound that was.
TEST_P(ReadLimitSource, WhatTheAnalysisNeedsFitsTheTightestAndNamed)
{
    const auto& c = GetParam();
    const ReadLimit limit = readLimitFor(c.limits);
    EXPECT_EQ(limit.bytes, c.bytes);
    EXPECT_EQ(limit.why, c.why);
    // The limit must be exact: its analysis fits the bound and that of one more byte does not. A
    // limit of 0 is skipped, since there even an empty capture needs more than the bound. A memory
    // of 0 stands for no known bound and is not compared.
    if (c.bytes > 0) {
        EXPECT_LE(memoryToAnalyse(limit.bytes), limit.memory == 0 ? SIZE_MAX : limit.memory);
        if (limit.memory > 0) {
            EXPECT_GT(memoryToAnalyse(limit.bytes + 1), limit.memory);
        }
    }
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
    // Sizes are given in decimal units: 1572864 bytes are 1.6 MB, not 1.5.
    EXPECT_EQ(readLimitMessage(3 * kMiB / 2), "larger than the read limit of 1.6 MB");
    EXPECT_EQ(readLimitMessage(512), "larger than the read limit of 512 bytes");
    EXPECT_EQ(readLimitMessage(readLimitFor({{}, {}, {}, kGiB})),
        "larger than the read limit of 324.4 MB (for the analysis to fit in the control group's memory "
        "limit)");
    // Three bytes are needed for each byte of capture, so a third of physical memory is a ceiling
    // on any machine. A tighter bound on the process only lowers the limit, hence no equality
    // here.
    const auto physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES))
        * static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
    EXPECT_LE(defaultReadLimit().bytes, physical / 3);
    EXPECT_FALSE(defaultReadLimit().why.empty());
}

struct MemoryMessageCase {
    std::string_view name;
    std::size_t needed;
    ReadLimit limit;
    std::string_view want;
};

// A need of 0 is left out of the message, and without a known bound the need is left out too, even
// when it is given. The figures are decimal: 3 GiB is 3.22 GB and 2 GiB is 2.15 GB.
const MemoryMessageCase kMemoryMessageCases[] = {
    {"NeededAndAllowed", 3 * kGiB, readLimitFor({16 * kGiB, 2 * kGiB, {}, {}}),
        "not enough memory to analyse big.json (3.22 GB needed, 2.15 GB allowed by the address-space limit, "
        "RLIMIT_AS)"},
    {"AllowedAlone", 0, readLimitFor({{}, {}, {}, kGiB}),
        "not enough memory to analyse big.json (1.07 GB allowed by the control group's memory limit)"},
    {"NoBoundKnown", 3 * kGiB, ReadLimit(kGiB), "not enough memory to analyse big.json"},
};

class NotEnoughMemory : public testing::TestWithParam<MemoryMessageCase> { };

TEST_P(NotEnoughMemory, SaysWhatWasNeededAndWhatIsAllowed)
{
    const auto& c = GetParam();
    EXPECT_EQ(notEnoughMemoryMessage("big.json", c.needed, c.limit), c.want);
}

INSTANTIATE_TEST_SUITE_P(FileBytes, NotEnoughMemory, testing::ValuesIn(kMemoryMessageCases),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file whose analysis cannot fit under a limit that comes from the
// memory bounds is refused before it is read, saying what it would need; a
// pipe that grows past the same limit stops at it.
TEST(FileBytes, ACaptureThatCannotBeHeldIsRefusedWithWhatItNeeds)
{
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-need-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "capture.json";
    ASSERT_EQ(AtomicFile::write(file, std::string(4000, ' ')), std::nullopt);
    ReadLimit limit = readLimitFor({16 * kGiB, {}, {}, {}});
    // Only the byte count is lowered; the limit keeps its 16 GiB memory bound and the reason for
    // it. A file of 4000 bytes is thus one byte too long, while the refusal still speaks of the
    // memory needed and allowed.
    limit.bytes = 3999;

    ReadError error;
    EXPECT_FALSE(readFileBytes(file, &error, limit));
    EXPECT_TRUE(error.overLimit);
    EXPECT_EQ(error.needed, memoryToAnalyse(4000));
    EXPECT_EQ(error.reason, notEnoughMemoryMessage("it", memoryToAnalyse(4000), limit));

    limit.bytes = 4000;
    // The error is cleared so that the zero need checked below cannot be confused with the need
    // left by the refused read.
    error = {};
    const auto bytes = readFileBytes(file, &error, limit);
    ASSERT_TRUE(bytes) << error.reason;
    EXPECT_EQ(bytes->size(), 4000u);
    EXPECT_EQ(error.needed, 0u);
    fs::remove_all(dir);
}

// The control group's limit is followed from the process's own group up to
// the root, as a parent's limit holds below it: memory.max under cgroup v2,
// memory.limit_in_bytes under the memory controller's v1 mount (which
// mountinfo names, showing the group at its top in a container). "max", v1's
// page-counter ceiling, or a machine with neither give none; with both, the
// tighter holds.
struct GroupCase {
    std::string_view name;
    std::string_view self; // /proc/self/cgroup
    std::string_view mountInfo; // "<root>" stands for the test's folder
    std::vector<std::pair<std::string_view, std::string_view>> files; // below the folder
    std::optional<std::size_t> want;
};

// In a mountinfo line the fourth field is the group shown at the top of the mount and the fifth is
// the mount point; the controllers stand at the end. The cpu mount comes before the memory mount,
// so taking the first cgroup line would look in the wrong folder.
constexpr std::string_view kV1Mounts = "31 22 0:28 / <root>/v1 rw,relatime - tmpfs tmpfs rw,mode=755\n"
                                       "32 31 0:29 / <root>/v1/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                                       "35 31 0:32 / <root>/v1/memory rw,relatime - cgroup cgroup rw,memory\n"
                                       "41 31 0:38 / <root>/v2 rw,relatime - cgroup2 cgroup2 rw\n";
constexpr std::string_view kV1Self = "4:memory:/user.slice/app.scope\n1:cpu:/\n0::/\n";

// The large v1 number is 2^63 - 4096 and counts as no limit. In the container case the process's
// group equals the mount's root, /docker/abc, so the limit file lies directly at the mount point.
// mountinfo writes a blank in a path as \040, which must be decoded before the folder mem ory is
// found. Without a mount line the v1 file is not found, though it exists.
const GroupCase kGroupCases[] = {
    {"V2TightestOnTheWayUp", "0::/user.slice/app.scope\n", "",
        {{"v2/user.slice/memory.max", "1073741824\n"}, {"v2/user.slice/app.scope/memory.max", "max\n"}},
        kGiB},
    {"V2OwnGroupTighter", "0::/user.slice/app.scope\n", "",
        {{"v2/user.slice/memory.max", "1073741824\n"}, {"v2/user.slice/app.scope/memory.max", "536870912\n"}},
        kGiB / 2},
    {"V2NamespaceRoot", "0::/\n", "", {{"v2/memory.max", "1048576\n"}}, kMiB},
    {"V2Unlimited", "0::/user.slice\n", "", {{"v2/user.slice/memory.max", "max\n"}}, std::nullopt},
    {"V1OwnGroup", kV1Self, kV1Mounts,
        {{"v1/memory/memory.limit_in_bytes", "9223372036854771712\n"},
            {"v1/memory/user.slice/app.scope/memory.limit_in_bytes", "536870912\n"}},
        kGiB / 2},
    {"V1Parent", kV1Self, kV1Mounts,
        {{"v1/memory/user.slice/memory.limit_in_bytes", "1073741824\n"},
            {"v1/memory/user.slice/app.scope/memory.limit_in_bytes", "9223372036854771712\n"}},
        kGiB},
    {"V1Unlimited", kV1Self, kV1Mounts,
        {{"v1/memory/user.slice/app.scope/memory.limit_in_bytes", "9223372036854771712\n"}}, std::nullopt},
    {"V1InAContainer", "4:memory:/docker/abc\n",
        "35 31 0:32 /docker/abc <root>/v1/memory ro - cgroup cgroup rw,memory,hugetlb\n",
        {{"v1/memory/memory.limit_in_bytes", "2097152\n"}}, 2 * kMiB},
    {"V1MountWithABlank", "4:memory:/\n", "35 31 0:32 / <root>/v1/mem\\040ory rw - cgroup cgroup rw,memory\n",
        {{"v1/mem ory/memory.limit_in_bytes", "3145728\n"}}, 3 * kMiB},
    {"V1WithoutItsMount", kV1Self, "",
        {{"v1/memory/user.slice/app.scope/memory.limit_in_bytes", "536870912\n"}}, std::nullopt},
    {"BothTheTighterHolds", kV1Self, kV1Mounts,
        {{"v1/memory/user.slice/memory.limit_in_bytes", "1073741824\n"}, {"v2/memory.max", "1048576\n"}},
        kMiB},
    {"NoGroupFile", "", "", {}, std::nullopt},
};

class ControlGroupLimit : public testing::TestWithParam<GroupCase> { };

TEST_P(ControlGroupLimit, TightestOnTheWayUp)
{
    const auto& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("quessabrin-cgroup-" + std::to_string(::getpid()));
    // All cases of this suite in one process share the folder name, so files left by an earlier
    // case could supply a limit this one does not expect.
    fs::remove_all(dir);
    // An ASSERT inside the lambda leaves only the lambda; the test itself goes on after a failed
    // write.
    const auto put = [](const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(AtomicFile::write(path, text), std::nullopt);
    };
    // An empty text means that the file does not exist at all, which is the NoGroupFile case.
    if (!c.self.empty())
        put(dir / "self", c.self);
    std::string mounts(c.mountInfo);
    // The 6 is the length of the placeholder. Each pass removes one, so the loop ends when none is
    // left.
    for (std::size_t at; (at = mounts.find("<root>")) != std::string::npos;)
        mounts.replace(at, 6, dir.string());
    put(dir / "mountinfo", mounts);
    fs::create_directories(dir / "v2");
    for (const auto& [file, text] : c.files)
        put(dir / file, text);
    // The three paths replace the system's own files, so the control group found depends on the
    // case alone. The other bounds are not given here, and so only controlGroup is compared.
    const auto limits
        = systemMemoryLimits((dir / "self").string(), (dir / "v2").string(), (dir / "mountinfo").string());
    EXPECT_EQ(limits.controlGroup, c.want);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(FileBytes, ControlGroupLimit, testing::ValuesIn(kGroupCases),
    [](const auto& info) { return std::string(info.param.name); });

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
        // A non-blocking open for writing fails at once if nobody reads, so the guard cannot hang
        // itself. If the read is still waiting, the open succeeds and the close gives it an end of
        // file.
        if (!done)
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    ReadError error;
    const auto cancelled = readFileBytes(fifo.string(), &error, ReadLimit(kMiB), &cancel);
    // Set before the join, so the guard leaves its wait within about 100 ms instead of running the
    // full ten seconds.
    done = true;
    guard.join();
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(error.cancelled);
    EXPECT_FALSE(error.overLimit);

    // The pause between the two writes checks that a quiet pipe is not taken for a finished one:
    // the read ends when the writer closes, and both lines must arrive.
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
    // The count is in characters, not bytes: three characters of the last text take 2 + 1 + 2 = 5
    // bytes. A count beyond the end gives the whole text. The literals before abc are split
    // because a, b and c are hex digits and would be read as part of the \x81 escape.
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
