/*
 * Checks how the typed accessors of JSONObject read a member of each JSON kind. A table of JSON
 * texts runs through one parameterized test, which wraps each text in an object as member "v" and
 * asks the accessors for it in turn. The plain tests after it cover absent keys, escapes,
 * iteration order and nesting. The objects are views into a JSONTestDocument, so each test keeps
 * its document in a local that outlives them.
 */
#include "ES/JSONValue.h"

#include "JSONTestDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

struct ConversionCase {
    std::string_view name;
    std::string_view value; // JSON text of the member "v"
    // An empty optional here and below means that the accessor must return nothing, which is not
    // the same as returning 0, false or "".
    std::optional<std::int64_t> int64;
    std::optional<std::uint64_t> uint64;
    std::optional<std::int32_t> int32;
    std::optional<std::uint32_t> uint32;
    std::optional<bool> boolean;
    std::optional<std::string_view> string;
};

constexpr std::uint64_t kMax64 = 18446744073709551615ull;

// Integers out of range keep their low-order bits: 4294967298 is 2^32 + 2, so both 32-bit reads
// give 2. Doubles first lose their fraction, then wrap alike: 9.3e18 is above 2^63, so int64 gives
// 9.3e18 - 2^64 = -9146744073709551616. The boolean looks at the number before the cut, which is
// why -0.5 reads as 0 yet as true.
const ConversionCase kConversionCases[] = {
    {"SmallInteger", "42", 42, 42, 42, 42, true, {}},
    {"Zero", "0", 0, 0, 0, 0, false, {}},
    {"MinusOne", "-1", -1, kMax64, -1, 4294967295u, true, {}},
    {"AllBits32", "4294967295", 4294967295, 4294967295u, -1, 4294967295u, true, {}},
    {"Above32KeepsLowBits", "4294967298", 4294967298, 4294967298u, 2, 2u, true, {}},
    // Real captures hold inode numbers above 2^53, which a double would round.
    {"InodeAbove2To53", "1152921500312525701", 1152921500312525701, 1152921500312525701u, 646021, 646021u,
        true, {}},
    {"Uint64Max", "18446744073709551615", -1, kMax64, -1, 4294967295u, true, {}},
    {"FractionTruncates", "2.9", 2, 2, 2, 2, true, {}},
    {"NegativeFractionTruncates", "-2.9", -2, kMax64 - 1, -2, 4294967294u, true, {}},
    {"SmallFractionIsTrue", "-0.5", 0, 0, 0, 0, true, {}},
    {"ZeroDoubleIsFalse", "0.0", 0, 0, 0, 0, false, {}},
    {"DoubleBetween2To63And2To64", "9.3e18", -9146744073709551616, 9300000000000000000u, -81657856,
        4213309440u, true, {}},
    // Doubles beyond 2^64 keep their low-order bits like integers do.
    {"DoubleAbove2To64", "1.8446744073709556e19", 4096, 4096, 4096, 4096, true, {}},
    {"NegativeDoubleBeyond2To64", "-1.8446744073709556e19", -4096, kMax64 - 4095, -4096, 4294963200u, true,
        {}},
    {"HugeDouble", "1e300", 0, 0, 0, 0, true, {}},
    {"HugeNegativeDouble", "-1e300", 0, 0, 0, 0, true, {}},
    {"True", "true", 1, 1, 1, 1, true, {}},
    {"False", "false", 0, 0, 0, 0, false, {}},
    {"NumericStringIsNotANumber", "\"5\"", {}, {}, {}, {}, {}, "5"},
    {"EmptyString", "\"\"", {}, {}, {}, {}, {}, ""},
    {"Null", "null", {}, {}, {}, {}, {}, {}},
    {"Object", "{\"a\":1}", {}, {}, {}, {}, {}, {}},
    {"Array", "[1]", {}, {}, {}, {}, {}, {}},
};

class JSONConversion : public testing::TestWithParam<ConversionCase> { };

TEST_P(JSONConversion, ReadsOnlyItsOwnKind)
{
    const auto& c = GetParam();
    // The text goes in as it stands, so a string case must carry its own quotes.
    const JSONTestDocument document("{\"v\":" + std::string(c.value) + "}");
    ASSERT_TRUE(document.ok());
    const JSONObject object = document.object();
    EXPECT_EQ(object.int64("v"), c.int64);
    EXPECT_EQ(object.uint64("v"), c.uint64);
    EXPECT_EQ(object.int32("v"), c.int32);
    EXPECT_EQ(object.uint32("v"), c.uint32);
    EXPECT_EQ(object.boolean("v"), c.boolean);
    EXPECT_EQ(object.string("v"), c.string);
    EXPECT_TRUE(object.contains("v")); // null included
    // The first character of the text tells the kind, so the table needs no columns for objects
    // and arrays.
    EXPECT_EQ(object.dict("v").has_value(), c.value.front() == '{');
    EXPECT_EQ(object.array("v").has_value(), c.value.front() == '[');
}

INSTANTIATE_TEST_SUITE_P(Accessors, JSONConversion, testing::ValuesIn(kConversionCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JSONAccessors, MissingKeyIsAbsent)
{
    const JSONTestDocument document(R"({"a": 1})");
    const JSONObject object = document.object();
    EXPECT_FALSE(object.contains("b"));
    EXPECT_FALSE(object.int64("b"));
    EXPECT_FALSE(object.string("b"));
    EXPECT_FALSE(object.dict("b"));
    EXPECT_FALSE(object.boolean("b"));
    EXPECT_FALSE(object.value("A")); // keys are case-sensitive
}

TEST(JSONAccessors, EscapedStringsAreUnescaped)
{
    // The raw literal hands the backslashes to the parser undecoded. The second key is spelled
    // with an escape and must still be found as "key".
    const JSONTestDocument document(R"({"path": "\/tmp\/a \"b\" \u00e9", "k\u0065y": 1})");
    const JSONObject object = document.object();
    EXPECT_EQ(object.string("path"), "/tmp/a \"b\" \u00e9");
    EXPECT_EQ(object.int64("key"), 1);
}

TEST(JSONAccessors, IteratesMembersAndElementsInOrder)
{
    const JSONTestDocument document(R"({"z": 1, "a": "x", "m": [3, "s", null, {"k": 2}]})");
    const JSONObject object = document.object();
    std::string keys;
    for (const auto member : object)
        keys += std::string(member.key) + ",";
    EXPECT_EQ(keys, "z,a,m,");
    EXPECT_EQ(object.size(), 3u);

    const auto list = object.array("m");
    // Stops here when the array is absent, since the lines below dereference it.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 4u);
    std::string kinds;
    for (const auto element : *list)
        kinds += element.isNumber() ? 'n'
            : element.isString()    ? 's'
            : element.isNull()      ? '0'
            : element.isObject()    ? 'o'
                                    : '?';
    EXPECT_EQ(kinds, "ns0o");
}

TEST(JSONAccessors, NestedDictionaries)
{
    const JSONTestDocument document(R"({"a": {"b": {"c": 7}}, "s": "x"})");
    const JSONObject object = document.object();
    // Each dict() returns an optional, so a chain of lookups dereferences one level at a time.
    const auto b = object.dict("a")->dict("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->int32("c"), 7);
    EXPECT_FALSE(object.dict("s"));
}

} // namespace
