/*
 * Replays stored input files through framing, parsing, event text and JSON printing. Framing must
 * agree exactly with a separate reference implementation, while parsing is held to limits that fit
 * whatever the input contains. Each file is read once as a stream and once not.
 */
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"

#include "../support/ReferenceFraming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Inputs the fuzzer once broke the reader with (tests/fixtures/fuzz-regressions),
// replayed through the same checks as the fuzz target.
TEST(FuzzRegressions, ReplayWithoutFaults)
{
    const std::filesystem::path folder = std::filesystem::path(QUESSABRIN_FIXTURES_DIR) / "fuzz-regressions";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md")
            continue;
        // Binary mode hands the bytes over unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        SCOPED_TRACE(entry.path().filename().string());
        for (bool isStream : {false, true}) {
            // The last argument runs from 1 to 23 with the size of the input, so it is never zero
            // and a file replays the same way each time.
            const auto framing = ESParser::frame(text, isStream, 3, 1 + text.size() % 23);
            const auto reference = referenceFrame(text, isStream);
            EXPECT_EQ(framing.ranges, reference.ranges);
            EXPECT_EQ(framing.issues, reference.issues);
            EXPECT_EQ(framing.consumed, reference.consumed);
            const auto result
                = ESParser::parse(text, SourceID{1}, EventID{1000}, isStream, UserResolver::shared(), 3);
            EXPECT_GE(result.bytesConsumed, 0);
            EXPECT_LE(result.bytesConsumed, static_cast<std::int64_t>(text.size()));
            // An object need not yield an event, so there may be fewer events than objects. Ids
            // start at 1000 and stay below 1000 plus the object count.
            EXPECT_LE(static_cast<std::int64_t>(result.events.size()), result.objectCount);
            for (const auto& event : result.events) {
                EXPECT_LT(raw(event.id), 1000 + result.objectCount);
                EXPECT_FALSE(EventFormatter::text(event, UserResolver::shared()).empty());
                EXPECT_FALSE(ESParser::prettyJSON(event.raw.view()).empty());
            }
        }
        (void)ESParser::prettyJSON(text);
        ++replayed;
    }
    // Without this an empty folder would pass with nothing checked.
    EXPECT_GT(replayed, 0);
}

} // namespace
