/*
 * Checks that UUIDs are read from and written to the canonical 36-character text, made at random,
 * and stamped with a version.
 */
#include "Model/Uuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Uuid, ParsesTheCanonicalFormInEitherCase)
{
    const auto upper = parseUuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(parseUuid("0f8fad5b-d9cb-469f-a165-70867728950e"), upper);
    // Length alone does not decide: the misplaced dash, the G and the leading plus sign all keep
    // 36 characters.
    for (const char* bad : {"", "0F8FAD5BD9CB469FA16570867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950G",
             "{0F8FAD5B-D9CB-469F-A165-70867728950}", "0F8FAD5B-D9CB-469F-A16570867728950E-",
             "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5B-D9CB-469F-A165-70867728950E0",
             "+F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_FALSE(parseUuid(bad)) << bad;
}

TEST(Uuid, RandomIdsAreVersionFourAndDistinct)
{
    const Uuid a = randomUuid();
    const Uuid b = randomUuid();
    EXPECT_NE(a, b);
    for (const Uuid& id : {a, b}) {
        const std::string text = id.text();
        // Character 14 is the version digit. Character 19 carries the variant in its top two bits,
        // 10, which leaves 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(parseUuid(text), id);
    }
}

TEST(Uuid, WithVersionSetsOnlyTheVersionAndVariantBits)
{
    // All ones and all zeros show both directions: the variant digit F (1111) becomes B (1011),
    // and 0 becomes 8 (1000), while every other digit but the version stays.
    const Uuid all{~0ull, ~0ull};
    EXPECT_EQ(all.withVersion(8).text(), "FFFFFFFF-FFFF-8FFF-BFFF-FFFFFFFFFFFF");
    EXPECT_EQ(Uuid{}.withVersion(4).text(), "00000000-0000-4000-8000-000000000000");
}

} // namespace
