/*
 * Pins the JSON form of a ProcessKey in both directions. One test compares encoded text byte for
 * byte and sends keys through encode and back through decode; a table of texts then drives decode
 * alone, checking the returned key and the error message. Messages are matched whole, so rewording
 * one in the decoder means changing the table too.
 */
#include "Model/ProcessKeyJSON.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(ProcessKeyJSON, WritesExactlyPidAndVersion)
{
    EXPECT_EQ(ProcessKeyJSON::encode({412, 3}), R"({"pid":412,"version":3})");
    EXPECT_EQ(ProcessKeyJSON::encode({-1, std::numeric_limits<std::int32_t>::min()}),
        R"({"pid":-1,"version":-2147483648})");
    // Zero must come back as a value, not as a missing key, and 2147483647 is the largest pid 32
    // bits can hold.
    for (const ProcessKey key : {ProcessKey{0, 0}, ProcessKey{1, 0}, ProcessKey{2147483647, -7}})
        EXPECT_EQ(ProcessKeyJSON::decode(ProcessKeyJSON::encode(key)), key) << key.text();
}

struct ReadCase {
    std::string_view name;
    std::string_view json;
    std::optional<ProcessKey> want;
    std::string_view error; // when nothing is read
};

// 4294967708 is 2^32 + 412, so cutting it to 32 bits would pass as pid 412; -2147483649 is one
// below the smallest std::int32_t. 412.0 is whole and reads as 412, while 412.5 is refused.
const ReadCase kReadCases[] = {
    {"Plain", R"({"pid":412,"version":3})", ProcessKey{412, 3}, ""},
    {"KeysInOtherOrder", R"({"version":3,"pid":412})", ProcessKey{412, 3}, ""},
    {"Negative", R"({"pid":-1,"version":-2147483648})",
        ProcessKey{-1, std::numeric_limits<std::int32_t>::min()}, ""},
    {"WholeNumberWithFraction", R"({"pid":412.0,"version":0})", ProcessKey{412, 0}, ""},
    {"OtherKeysIgnored", R"({"pid":1,"version":0,"name":"launchd"})", ProcessKey{1, 0}, ""},
    {"PidMissing", R"({"version":3})", std::nullopt, R"("pid" is missing)"},
    {"VersionMissing", R"({"pid":412})", std::nullopt, R"("version" is missing)"},
    {"PidAsText", R"({"pid":"412","version":3})", std::nullopt, R"("pid" is not a 32-bit integer)"},
    {"VersionNull", R"({"pid":412,"version":null})", std::nullopt, R"("version" is not a 32-bit integer)"},
    {"PidBoolean", R"({"pid":true,"version":3})", std::nullopt, R"("pid" is not a 32-bit integer)"},
    {"PidFraction", R"({"pid":412.5,"version":3})", std::nullopt, R"("pid" is not a 32-bit integer)"},
    {"PidBeyond32Bits", R"({"pid":4294967708,"version":3})", std::nullopt,
        R"("pid" is not a 32-bit integer)"},
    {"VersionBelow32Bits", R"({"pid":1,"version":-2147483649})", std::nullopt,
        R"("version" is not a 32-bit integer)"},
    {"Array", R"([412,3])", std::nullopt, "not an object"},
    {"Text", R"("412.3")", std::nullopt, "not an object"},
    {"NotJSON", R"({"pid":412,)", std::nullopt, "not JSON"},
};

class ProcessKeyReading : public testing::TestWithParam<ReadCase> { };

TEST_P(ProcessKeyReading, ReadsAKeyOrSaysWhyNot)
{
    const ReadCase& c = GetParam();
    std::string error;
    EXPECT_EQ(ProcessKeyJSON::decode(c.json, &error), c.want);
    // Checked on success too: once a key is read, the string must still be empty.
    EXPECT_EQ(error, c.error);
}

// googletest needs these names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ProcessKeyJSON, ProcessKeyReading, testing::ValuesIn(kReadCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
