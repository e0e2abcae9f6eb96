/*
 * Checks that an event's raw JSON, asked for after its capture file has changed on disk, is either
 * exactly the bytes that were parsed or reported as gone. A table of changes drives a fixture that
 * writes a three-event capture, reads it as a mapping and parses it; each parameterized test then
 * applies one change and asks for the bytes, through RawJSON::read or a JSON Lines export. The
 * change must come after the parse, since the gap between the two is what is tested. A last test
 * covers a capture held in memory, which file changes cannot reach.
 */
#include "../support/ChangedCapture.h"
#include "../support/ScratchFolder.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Model/RawJSON.h"
#include "Support/AtomicFile.h"
#include "Support/FileBytes.h"
#include "Support/MappedFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

namespace {

namespace fs = std::filesystem;

using namespace ChangedCapture;

// `wanted` (as long as `original`) with the 8 bytes at `offset`, a multiple of
// 8, chosen so that the standard library's string hash of the result equals
// that of `original`: that hash is unkeyed and each step of it inverts, so
// whoever may rewrite a capture can make any object of the same length pass
// for the one read.
std::string sameStdHash(std::string_view original, std::string wanted, std::size_t offset)
{
    using Word = std::uint64_t;
    // Odd, as it must be to have an inverse modulo 2^64; the multiplications below can be undone
    // only because of that.
    constexpr Word kMul = (Word{0xc6a4a793} << 32) + 0x5bd1e995;
    const auto inverse = [](Word a) {
        Word x = a;
        // Newton's iteration doubles the correct low bits each round. An odd `a` is its own
        // inverse modulo 8, so x starts with 3 right bits and goes to 6, 12, 24, 48, 96, past the
        // 64 needed.
        for (int i = 0; i < 6; ++i)
            x *= 2 - a * x;
        return x;
    };
    const Word kInv = inverse(kMul);
    // Applied twice, the shifts by 47 cancel and leave one by 94, which is past the word's 64 bits
    // and so zero.
    const auto shiftMix = [](Word v) { return v ^ (v >> 47); }; // its own inverse
    const auto mix = [&](Word block) { return shiftMix(block * kMul) * kMul; };
    const auto word = [&](std::size_t at) {
        Word w = 0;
        std::memcpy(&w, wanted.data() + at, sizeof w);
        return w;
    };
    const std::size_t length = wanted.size();
    const std::size_t aligned = length & ~std::size_t{7};
    // The hash's state before the block at `offset`, run in its own direction. The length goes in
    // first, so both strings must be equally long.
    Word forward = Word{0xc70f6907} ^ (length * kMul);
    for (std::size_t at = 0; at < offset; at += 8)
        forward = (forward ^ mix(word(at))) * kMul;
    // Undoes the closing shift and multiply steps of the target hash, which gives the state right
    // after the last input was folded in.
    Word backward = shiftMix(shiftMix(std::hash<std::string_view>{}(original)) * kInv);
    if (length % 8 != 0) {
        Word tail = 0;
        // Goes from the end down so that the first tail byte lands in the low byte, like a
        // little-endian load. With length 13, aligned is 8 and i runs from 12 to 8.
        for (std::size_t i = length; i-- > aligned;)
            tail = (tail << 8) + static_cast<unsigned char>(wanted[i]);
        backward = (backward * kInv) ^ tail;
    }
    // Peels off the whole blocks behind the free one, last to first. This needs offset + 8 <=
    // aligned, or the free block would reach into the tail.
    for (std::size_t at = aligned; at > offset + 8;) {
        at -= 8;
        backward = (backward * kInv) ^ mix(word(at));
    }
    // Solves (forward ^ mix(block)) * kMul == backward for the block. Exactly one 64-bit value
    // fits, so its bytes may be unprintable.
    const Word block = shiftMix(((backward * kInv) ^ forward) * kInv) * kInv;
    std::memcpy(wanted.data() + offset, &block, sizeof block);
    return wanted;
}

struct ChangeCase {
    std::string_view name;
    // What happens to the file, given its path and its text, after it was read.
    std::function<void(const fs::path&, const std::string&)> change;
    // Per event, first to last: whether its bytes are gone.
    std::array<bool, 3> gone;
};

// GoogleTest prints a failing parameter through this overload; without it the struct would show as
// raw bytes.
void PrintTo(const ChangeCase& test, std::ostream* out)
{
    *out << test.name;
}

// An event counts as gone when the bytes at its old place differ or are cut off. Appending or
// rewriting the same bytes loses nothing, and removing the path leaves the mapped file's contents
// alive.
const ChangeCase kChangeCases[] = {
    {"unchanged", [](const fs::path&, const std::string&) {}, {false, false, false}},
    {"tenBytesRewrittenInPlace",
        [](const fs::path& path, const std::string&) { ASSERT_TRUE(writeAt(path, "XXXXXXXXXX", 0)); },
        {true, false, false}},
    {"lastByteOfTheLastEventRewritten",
        [](const fs::path& path, const std::string& text) {
            // The text ends in a newline at size() - 1, so size() - 2 is the last event's closing
            // brace.
            ASSERT_TRUE(writeAt(path, "]", static_cast<off_t>(text.size() - 2)));
        },
        {false, false, true}},
    {"rewrittenInPlaceToTheSameStdHash",
        [](const fs::path& path, const std::string& text) {
            // The open becomes an exec; 8 bytes of its padding pay for it.
            const std::string_view original = eventBytes(text, 1);
            std::string forged(original);
            // Four characters for four, so the length the hash depends on and the third event's
            // offset stay the same.
            forged.replace(forged.find("open"), 4, "exec");
            forged = sameStdHash(original, forged, 64);
            ASSERT_EQ(std::hash<std::string_view>{}(forged), std::hash<std::string_view>{}(original));
            // The second event starts after the first one and its newline.
            ASSERT_TRUE(writeAt(path, forged, static_cast<off_t>(kFirst.size() + 1)));
        },
        {false, true, false}},
    {"truncatedToNothing", [](const fs::path& path, const std::string&) { fs::resize_file(path, 0); },
        {true, true, true}},
    {"truncatedInTheMiddle",
        [](const fs::path& path, const std::string& text) { fs::resize_file(path, text.size() / 2); },
        {false, true, true}},
    {"rewrittenWholeWithOtherEvents",
        [](const fs::path& path, const std::string& text) {
            // Both replacements put 5 characters for 5, so the offsets hold and the untouched
            // middle event still reads.
            std::string other = text;
            other.replace(other.find("\"n\":1"), 5, "\"n\":7");
            other.replace(other.find("\"n\":3"), 5, "\"n\":8");
            rewriteWhole(path, other);
        },
        {true, false, true}},
    {"rewrittenWholeWithTheSameBytes",
        [](const fs::path& path, const std::string& text) { rewriteWhole(path, text); },
        {false, false, false}},
    {"appendedTo",
        [](const fs::path& path, const std::string&) {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << kFirst << '\n';
        },
        {false, false, false}},
    {"replacedByAnotherFile", [](const fs::path& path, const std::string&) { replace(path); },
        {false, false, false}},
    {"deleted", [](const fs::path& path, const std::string&) { fs::remove(path); }, {false, false, false}},
};

class RawJSONChange : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override
    {
        m_dir = makeScratchFolder("quessabrin-raw");
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir / "capture.json";
        m_text = ChangedCapture::text();
        ASSERT_FALSE(AtomicFile::write(m_path, m_text));
        std::string error;
        auto bytes = readFileBytes(m_path.string(), &error);
        ASSERT_TRUE(bytes) << error;
        // The changes matter only to a mapped capture; one copied into memory would pass as
        // unchanged in every case.
        ASSERT_TRUE(MappedFile::contains(bytes->data()));
        // `bytes` ends with SetUp, so later reads reach the capture through the events in m_result
        // alone.
        m_result = ESParser::parse(*bytes, SourceID{1}, EventID{1}, false, UserResolver::shared(), 2);
        ASSERT_EQ(m_result.events.size(), 3u);
    }
    // GoogleTest calls this even after a failed SetUp or test body, so the folder goes either way.
    void TearDown() override { fs::remove_all(m_dir); }

    // The events' own bytes, as the file held them when it was read.
    std::string_view original(std::size_t event) const { return eventBytes(m_text, event); }

    fs::path m_dir;
    fs::path m_path;
    // What `original` compares against: a copy in memory that no change to the file touches.
    std::string m_text;
    ESParser::Result m_result;
};

TEST_P(RawJSONChange, ReadsTheBytesAsReadOrSaysTheyAreGone)
{
    const ChangeCase& test = GetParam();
    test.change(m_path, m_text);
    for (std::size_t i = 0; i < 3; ++i) {
        std::string error;
        const auto raw = RawJSON::read(m_result.events[i], &error);
        if (test.gone[i]) {
            EXPECT_FALSE(raw) << "event " << i;
            EXPECT_EQ(error, kGone) << "event " << i;
        } else {
            ASSERT_TRUE(raw) << "event " << i << ": " << error;
            EXPECT_TRUE(raw->view() == original(i)) << "event " << i;
            // A pointer into the mapping would let a later write to the file alter bytes already
            // checked.
            EXPECT_FALSE(MappedFile::contains(raw->data())) << "a private copy, event " << i;
        }
    }
}

// The export writes the events' own bytes, or is refused with the reason
// and leaves what the chosen path held.
TEST_P(RawJSONChange, JSONLinesExportWritesTheBytesAsReadOrFails)
{
    const ChangeCase& test = GetParam();
    test.change(m_path, m_text);
    const fs::path target = m_dir / "export.ndjson";
    // Gives the target earlier contents, so that a refused export can be seen to leave them alone.
    ASSERT_FALSE(AtomicFile::write(target, "kept"));
    std::vector<const ESEvent*> events;
    for (const ESEvent& event : m_result.events)
        events.push_back(&event);
    const auto error = Exporter::exportEvents(
        events, Exporter::Format::jsonLines, target.string(), UserResolver::shared());
    std::ifstream in(target, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One lost event refuses the whole export: tenBytesRewrittenInPlace loses only event 0, yet
    // nothing is written for the other two.
    const bool anyGone = test.gone[0] || test.gone[1] || test.gone[2];
    if (anyGone) {
        EXPECT_EQ(error, "Couldn't export export.ndjson: " + std::string(kGone));
        EXPECT_EQ(written, "kept");
    } else {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_TRUE(written
            == std::string(original(0)) + '\n' + std::string(original(1)) + '\n' + std::string(original(2))
                + '\n');
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so the case names hold no spaces.
INSTANTIATE_TEST_SUITE_P(Changes, RawJSONChange, ::testing::ValuesIn(kChangeCases),
    [](const auto& info) { return std::string(info.param.name); });

// A capture read into memory keeps its bytes whatever becomes of its file.
TEST(RawJSON, ACaptureInMemoryIsItsOwnCopy)
{
    const fs::path dir = makeScratchFolder("quessabrin-raw");
    ASSERT_FALSE(dir.empty());
    const fs::path path = dir / "small.json";
    ASSERT_FALSE(AtomicFile::write(path, std::string(kFirst) + '\n'));
    auto bytes = readFileBytes(path.string());
    ASSERT_TRUE(bytes);
    const auto result = ESParser::parse(*bytes, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    ASSERT_EQ(result.events.size(), 1u);
    // Overwrites the start of the event on disk after the parse; a mapped capture would lose it,
    // as in tenBytesRewrittenInPlace.
    ASSERT_TRUE(writeAt(path, "XXXXXXXXXX", 0));
    const auto raw = RawJSON::read(result.events[0]);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->view(), kFirst);
    EXPECT_EQ(raw->data(), result.events[0].raw.data()); // shared, not copied
    fs::remove_all(dir);
}

} // namespace
