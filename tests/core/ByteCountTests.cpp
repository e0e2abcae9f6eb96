/*
 * Checks the text ByteCount::fileSize gives for a byte count, with a point and with a comma as the
 * decimal separator, from one table that runs as a test per row.
 */
#include "Support/ByteCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

struct SizeCase {
    std::string_view name;
    std::int64_t bytes;
    std::string_view point; // with "."
    std::string_view comma; // with ","
};

// Kilobytes are shown whole, megabytes with up to one decimal, larger units with up to two, and
// trailing zeros are dropped: 1234567890 gives 1.23 GB but 1200000000 gives 1.2 GB. Zero and
// negative counts share one text.
const SizeCase kSizeCases[] = {
    {"Zero", 0, "Zero KB", "Zero KB"},
    {"Negative", -5, "Zero KB", "Zero KB"},
    {"OneByte", 1, "1 byte", "1 byte"},
    {"Bytes", 999, "999 bytes", "999 bytes"},
    {"Kilobyte", 1000, "1 KB", "1 KB"},
    {"KilobytesRound", 1500, "2 KB", "2 KB"},
    {"KibibyteIsNotAKilobyteLabel", 1024, "1 KB", "1 KB"},
    // Rounds up into the next unit rather than showing "1000 KB".
    {"AlmostAMegabyte", 999600, "1 MB", "1 MB"},
    // Decimal units: 1,400,214 bytes are 1.4 MB (1.3 MiB).
    {"DecimalMegabytes", 1400214, "1.4 MB", "1,4 MB"},
    {"Megabytes", 5123456, "5.1 MB", "5,1 MB"},
    {"WholeMegabytes", 7000000, "7 MB", "7 MB"},
    {"Gigabytes", 1234567890, "1.23 GB", "1,23 GB"},
    {"GigabyteTrailingZero", 1200000000, "1.2 GB", "1,2 GB"},
    {"Terabytes", 4500000000000, "4.5 TB", "4,5 TB"},
    {"Largest", std::numeric_limits<std::int64_t>::max(), "9.22 EB", "9,22 EB"},
};

class ByteCountFileSize : public testing::TestWithParam<SizeCase> { };

TEST_P(ByteCountFileSize, UsesDecimalUnits)
{
    // The separator argument is left out here, which pins the point as its default.
    EXPECT_EQ(ByteCount::fileSize(GetParam().bytes), GetParam().point);
    EXPECT_EQ(ByteCount::fileSize(GetParam().bytes, ","), GetParam().comma);
}

INSTANTIATE_TEST_SUITE_P(ByteCount, ByteCountFileSize, testing::ValuesIn(kSizeCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
