/*
 * Checks the small value types behind a capture's source: the raw names of its kinds, its default
 * state, the text line of a parse issue, and the picking of one source's event ids out of a list.
 */
#include "Model/CaptureSource.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureSourceKind, RawValuesMatchExactly)
{
    // The match is on the whole text and on case, so "Live" and "file" give no kind.
    const std::pair<std::string_view, std::optional<CaptureSource::Kind>> cases[] = {
        {"File", CaptureSource::Kind::file},
        {"Sample", CaptureSource::Kind::sample},
        {"Live capture", CaptureSource::Kind::live},
        {"Live", std::nullopt},
        {"file", std::nullopt},
        {"", std::nullopt},
    };
    for (auto [raw, want] : cases)
        EXPECT_EQ(captureKindFromRaw(raw), want) << raw;
    // The round trip covers the listed kinds, so one whose raw name cannot be read back fails
    // here.
    for (CaptureSource::Kind kind : kAllCaptureKinds)
        EXPECT_EQ(captureKindFromRaw(rawValue(kind)), kind);
}

TEST(CaptureSource, DefaultIsAnEmptyFileSource)
{
    const CaptureSource source;
    EXPECT_EQ(source.kind, CaptureSource::Kind::file);
    EXPECT_EQ(source.eventCount, 0);
    EXPECT_FALSE(source.first);
    EXPECT_FALSE(source.path);
    // One added issue is enough to make two sources unequal.
    CaptureSource other = source;
    other.issues.push_back({12, "bad"});
    EXPECT_NE(source, other);
}

struct IssueLineCase {
    std::string_view name;
    std::int64_t offset;
    std::string_view message;
    std::string_view want;
};

// The offset is padded to at least eight hex digits and followed by two spaces, which remain even
// when the message is empty.
const IssueLineCase kIssueLines[] = {
    {"padded", 0x1a, "not an object", "offset 0x0000001a  not an object"},
    {"zero", 0, "", "offset 0x00000000  "},
    {"largest32", 0xffffffff, "x", "offset 0xffffffff  x"},
    // Past 4 GiB the offset keeps its high digits instead of wrapping to 0x0000001a.
    {"past4GiB", 0x10000001aLL, "x", "offset 0x10000001a  x"},
    {"lowercase", 0xABCDEF, "x", "offset 0x00abcdef  x"},
    // The message is appended as it is: a percent sign is not a format.
    {"percent", 1, "%s %n {}", "offset 0x00000001  %s %n {}"},
};

class IssueLine : public ::testing::TestWithParam<IssueLineCase> { };

TEST_P(IssueLine, FormatsTheOffsetInHex)
{
    const IssueLineCase& c = GetParam();
    EXPECT_EQ(issueLine(ParseIssue{c.offset, std::string(c.message)}), c.want);
}

INSTANTIATE_TEST_SUITE_P(CaptureSource, IssueLine, ::testing::ValuesIn(kIssueLines),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureSource, EventIDsOfSourceKeepTheListOrder)
{
    std::vector<ESEvent> events(5);
    const SourceID sources[] = {SourceID{2}, SourceID{1}, SourceID{2}, SourceID{3}, SourceID{2}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The ids fall from 10 to 6 along the list, so list order and id order differ. Source 2
        // sits at positions 0, 2 and 4, which gives 10, 8 and 6; sorting by id would turn that
        // round.
        events[i].id = EventID{static_cast<std::int64_t>(10 - i)};
        events[i].source = sources[i];
    }
    std::vector<const ESEvent*> list;
    for (const ESEvent& event : events)
        list.push_back(&event);
    EXPECT_EQ(
        eventIDsOfSource(list, SourceID{2}), (std::vector<EventID>{EventID{10}, EventID{8}, EventID{6}}));
    EXPECT_EQ(eventIDsOfSource(list, SourceID{1}), std::vector<EventID>{EventID{9}});
    EXPECT_TRUE(eventIDsOfSource(list, SourceID{7}).empty());
    EXPECT_TRUE(eventIDsOfSource({}, SourceID{2}).empty());
}

} // namespace
