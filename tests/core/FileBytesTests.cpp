#include "Model/Graphemes.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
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
