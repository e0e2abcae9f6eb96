#include "Model/CaptureSource.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureSourceKind, RawValuesMatchExactly)
{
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
    CaptureSource other = source;
    other.issues.push_back({12, "bad"});
    EXPECT_NE(source, other);
}

} // namespace
