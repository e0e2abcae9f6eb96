#include "../support/ReferenceFraming.h"
#include "../support/ScratchFolder.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Sample/SampleIncident.h"
#include "Support/AtomicFile.h"
#include "Support/MappedFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = makeScratchFolder("quessabrin-mapped");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // `text` written to a new file and mapped; the descriptor is closed again.
    std::optional<SharedBytes> mapText(const std::string& text)
    {
        m_path = m_dir / "capture.json";
        if (AtomicFile::write(m_path, text))
            return std::nullopt;
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        auto bytes = MappedFile::map(fd, text.size());
        ::close(fd);
        return bytes;
    }

    fs::path m_dir;
    fs::path m_path;
};

// The sample's eslogger lines with what the reader must get right around
// the copy windows: an object of several windows, text between objects and
// objects that straddle the windows' edges.
std::string captureText()
{
    std::string text = SampleIncident::generate();
    const std::size_t line = text.find('\n', text.size() / 3) + 1;
    text.insert(line, "log text between objects\n");
    std::string big = "{\"event\":{\"open\":{\"file\":{\"path\":\"/tmp/" + std::string(3 << 20, 'x')
        + "\"}}},\"time\":\"2024-05-01T10:20:30Z\"}\n";
    text.insert(text.find('\n', 2 * text.size() / 3) + 1, big);
    return text;
}

TEST_F(MappedFileTest, ReadsAMappedCaptureAsTheSameBytesInMemory)
{
    const std::string text = captureText();
    const auto mapped = mapText(text);
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(MappedFile::contains(mapped->data()));
    EXPECT_FALSE(MappedFile::contains(text.data()));
    EXPECT_EQ(mapped->view(), text);

    const auto reference = referenceFrame(text, false);
    for (const std::size_t chunkBytes : {ESParser::kFramingChunk, std::size_t{300000}}) {
        const auto framing = ESParser::frame(mapped->view(), false, 3, chunkBytes);
        EXPECT_EQ(framing.ranges, reference.ranges) << chunkBytes;
        EXPECT_EQ(framing.issues, reference.issues) << chunkBytes;
        EXPECT_EQ(framing.consumed, reference.consumed) << chunkBytes;
    }

    const auto& users = UserResolver::shared();
    const auto inMemory = ESParser::parse(text, SourceID{1}, EventID{1}, false, users, 3);
    const auto fromFile = ESParser::parse(*mapped, SourceID{1}, EventID{1}, false, users, 3);
    ASSERT_EQ(fromFile.events.size(), inMemory.events.size());
    EXPECT_EQ(fromFile.issues, inMemory.issues);
    EXPECT_EQ(fromFile.objectCount, inMemory.objectCount);
    for (std::size_t i = 0; i < inMemory.events.size(); ++i) {
        const ESEvent& a = fromFile.events[i];
        const ESEvent& b = inMemory.events[i];
        ASSERT_EQ(a.id, b.id);
        ASSERT_EQ(a.raw.view(), b.raw.view());
        ASSERT_TRUE(MappedFile::contains(a.raw.data()));
        ASSERT_EQ(a.process, b.process);
        ASSERT_EQ(a.fields, b.fields);
        ASSERT_EQ(a.detail, b.detail);
    }
}

// A byte-order mark cut by the edge of a copy window (files joined with cat)
// is still skipped; the start of one that turns out to be text, there or at
// the end of the file, is still text.
TEST_F(MappedFileTest, AByteOrderMarkAcrossACopyWindowIsSkipped)
{
    constexpr std::size_t kWindow = std::size_t{256} << 10; // the framing scan's copy window
    const std::string object = R"({"event":{"open":{}},"time":"2024-05-01T10:20:30Z"})";
    for (const std::size_t before : {1, 2}) {
        for (const std::string_view mark : {"\xEF\xBB\xBF", "\xEF\xBBx\n"})
            for (const std::string_view end : {"", "\xEF\xBB"}) {
                // An object up to `before` bytes short of the window's edge, then the mark.
                std::string text = "{\"p\":\"" + std::string(kWindow - before - 9, 'x') + "\"}\n";
                text.append(mark).append(object).append("\n").append(object).append("\n");
                text += end;
                const auto mapped = mapText(text);
                ASSERT_TRUE(mapped);
                for (const bool isStream : {false, true}) {
                    // Chunks, scanned from copies, only on several threads.
                    const auto framing = ESParser::frame(mapped->view(), isStream, 3, 100000);
                    const auto reference = referenceFrame(text, isStream);
                    EXPECT_EQ(framing.ranges.size(), 3u) << before;
                    EXPECT_EQ(framing.ranges, reference.ranges) << before;
                    EXPECT_EQ(framing.issues, reference.issues) << before << " " << end.size();
                    EXPECT_EQ(framing.consumed, reference.consumed) << before << " " << end.size();
                }
            }
    }
}

// A file truncated after it was mapped reads as zeros past its new end,
// instead of ending the program with SIGBUS, and the reader reports the
// objects it lost.
TEST_F(MappedFileTest, AFileTruncatedUnderTheMappingReadsAsZeros)
{
    const std::string text = captureText();
    const auto mapped = mapText(text);
    ASSERT_TRUE(mapped);
    const std::size_t kept = 1'000'003;
    ASSERT_EQ(::truncate(m_path.c_str(), static_cast<off_t>(kept)), 0);

    std::string copied(100, '?');
    MappedFile::copy(mapped->data() + kept - 50, copied.size(), copied.data());
    EXPECT_EQ(copied.substr(0, 50), text.substr(kept - 50, 50));
    EXPECT_EQ(copied.substr(50), std::string(50, '\0'));

    std::size_t differing = 0;
    for (std::size_t i = 0; i < mapped->size(); ++i) {
        const char byte = mapped->data()[i];
        if (i < kept)
            differing += byte != text[i];
        else
            differing += byte != '\0';
    }
    EXPECT_EQ(differing, 0u);

    const auto result = ESParser::parse(*mapped, SourceID{1}, EventID{1}, false, UserResolver::shared(), 3);
    const auto whole = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), 3);
    EXPECT_GT(result.events.size(), 0u);
    EXPECT_LT(result.events.size(), whole.events.size());
    EXPECT_FALSE(result.issues.empty());
}

TEST_F(MappedFileTest, OrdinaryMemoryIsCopiedAndNeverReleased)
{
    std::string text(1 << 16, 'q');
    MappedFile::release(text.data(), text.size());
    EXPECT_EQ(text, std::string(1 << 16, 'q'));
    std::string copied(10, '\0');
    MappedFile::copy(text.data(), copied.size(), copied.data());
    EXPECT_EQ(copied, std::string(10, 'q'));

    const auto mapped = mapText(text);
    ASSERT_TRUE(mapped);
    MappedFile::release(mapped->data(), mapped->size());
    EXPECT_EQ(mapped->view(), text); // the pages come back from the file
}

} // namespace
