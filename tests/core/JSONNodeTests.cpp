/*
 * Checks the display tree built from JSON text: the ids, values, kinds and order of its nodes, and
 * which inputs give no tree at all. Most cases go through tree(), which builds the root and prints
 * the nodes below it, so one string comparison covers order, nesting and id format together. The
 * root is not part of that print and has its own test. The remaining tests go after deep nesting,
 * damaged bytes and large input, where build has to return a complete tree or nothing.
 */
#include "ES/JSONNode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

std::string_view kindName(JSONNode::Kind kind)
{
    switch (kind) {
    case JSONNode::Kind::object:
        return "object";
    case JSONNode::Kind::array:
        return "array";
    case JSONNode::Kind::string:
        return "string";
    case JSONNode::Kind::number:
        return "number";
    case JSONNode::Kind::boolean:
        return "bool";
    case JSONNode::Kind::null:
        return "null";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a new kind that is not handled.
    return "?";
}

// One line per node below the root: indent, id, value and kind.
void print(const JSONNode& node, int depth, std::string& out)
{
    // Scalars have children unset, while an empty object or array has them set but empty. The
    // print marks the second case as leaf-container, so the two cannot be mixed up.
    if (!node.children)
        return;
    for (const JSONNode& child : *node.children) {
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += child.id + " " + child.value.value_or("<none>") + " " + std::string(kindName(child.kind));
        out += child.children ? (child.children->empty() ? " leaf-container" : "") : "";
        out += "\n";
        print(child, depth + 1, out);
    }
}

std::string tree(std::string_view json)
{
    const auto root = JSONNode::build(json);
    // Keeps a refused input apart from an empty object, which has a root but prints no rows and so
    // gives an empty string.
    if (!root)
        return "<no root>";
    std::string out;
    print(*root, 0, out);
    return out;
}

struct TreeCase {
    std::string_view name;
    std::string_view json;
    std::string_view want;
};

// Keys with a rank in JSONNode::order come first and the others follow by name: in ProcessOrder
// path has rank 8 and precedes Event and ppid, which have none of their own. Equal keys are both
// kept, in document order. Numbers that fit neither 64 bits nor a double keep their digits as
// written, such as 1e400, while others are normalized: 1.0 prints as 1 and -0 as 0. Damage
// anywhere, even after a complete value, costs the whole tree.
const TreeCase kTreeCases[] = {
    {"TopLevelOrder",
        R"({"version":7,"thread":{"thread_id":1},"seq_num":3,"schema_version":1,"process":{},
           "mach_time":5,"global_seq_num":9,"event_type":9,"event":{},"action":null,"time":"t"})",
        "$.event {0} object leaf-container\n"
        "$.event_type 9 number\n"
        "$.time t string\n"
        "$.process {0} object leaf-container\n"
        "$.action null null\n"
        "$.global_seq_num 9 number\n"
        "$.mach_time 5 number\n"
        "$.schema_version 1 number\n"
        "$.seq_num 3 number\n"
        "$.thread {1} object\n"
        "  $.thread.thread_id 1 number\n"
        "$.version 7 number\n"},
    {"ProcessOrder",
        R"({"p":{"ppid":1,"path":"/x","audit_token":{},"executable":{},"args":[],"target":2,"Event":0}})",
        "$.p {7} object\n"
        "  $.p.target 2 number\n"
        "  $.p.args [0] array leaf-container\n"
        "  $.p.executable {0} object leaf-container\n"
        "  $.p.audit_token {0} object leaf-container\n"
        "  $.p.path /x string\n"
        "  $.p.Event 0 number\n"
        "  $.p.ppid 1 number\n"},
    {"BoolsAreNotNumbers", R"({"a":true,"b":false,"c":1,"d":0,"e":null})",
        "$.a true bool\n$.b false bool\n$.c 1 number\n$.d 0 number\n$.e null null\n"},
    {"ArrayIdsHaveNoDot", R"({"args":["ls",["-l"],{"k":"v"}]})",
        "$.args [3] array\n"
        "  $.args[0] ls string\n"
        "  $.args[1] [1] array\n"
        "    $.args[1][0] -l string\n"
        "  $.args[2] {1} object\n"
        "    $.args[2].k v string\n"},
    {"TopLevelArray", R"([1,"a"])", "$[0] 1 number\n$[1] a string\n"},
    {"EmptyObjectHasNoRows", " {} \n", ""},
    {"Integers",
        R"([18446744073709551615,-9223372036854775808,9007199254740993,123456789012345678901234567890,
           -123456789012345678901234567890,-0])",
        "$[0] 18446744073709551615 number\n"
        "$[1] -9223372036854775808 number\n"
        "$[2] 9007199254740993 number\n"
        "$[3] 123456789012345678901234567890 number\n"
        "$[4] -123456789012345678901234567890 number\n"
        "$[5] 0 number\n"},
    {"Doubles", R"([0.1,1.0,2.5e-3,1e21,1e400,-1.5])",
        "$[0] 0.1 number\n$[1] 1 number\n$[2] 0.0025 number\n$[3] 1e+21 number\n$[4] 1e400 number\n"
        "$[5] -1.5 number\n"},
    {"BigIntegerKeepsTheRest", R"({"inode":123456789012345678901234567890,"path":"/a"})",
        "$.path /a string\n$.inode 123456789012345678901234567890 number\n"},
    {"EscapesDecoded", R"({"k\u00e9y":"a\"b\n\u00e9"})", "$.kéy a\"b\né string\n"},
    {"DuplicateKeysKeepDocumentOrder", R"({"a":1,"a":2})", "$.a 1 number\n$.a 2 number\n"},
    {"BareString", R"("text")", "<no root>"},
    {"BareNumber", "42", "<no root>"},
    {"Empty", "", "<no root>"},
    {"NotJSON", "{oops}", "<no root>"},
    {"Truncated", R"({"a":[1,2)", "<no root>"},
    {"TrailingContent", R"({"a":1} {"b":2})", "<no root>"},
    {"LeadingZero", R"({"a":01})", "<no root>"},
    {"BadLiteral", R"({"a":tru})", "<no root>"},
    {"InvalidUTF8", "{\"a\":\"\xff\"}", "<no root>"},
    {"UnbalancedClose", "{\"a\":1}}", "<no root>"},
    {"TrailingComma", R"({"a":1,})", "<no root>"},
    {"MissingColon", R"({"a" 1})", "<no root>"},
    {"NumberWithJunk", R"([1.5x])", "<no root>"},
};

class JSONNodeTree : public testing::TestWithParam<TreeCase> { };

TEST_P(JSONNodeTree, BuildsTheDisplayTree)
{
    EXPECT_EQ(tree(GetParam().json), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(JSONNode, JSONNodeTree, testing::ValuesIn(kTreeCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JSONNode, RootIsTheDollarWithItsCount)
{
    const auto root = JSONNode::build(R"({"a":{},"b":[]})");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "$");
    EXPECT_EQ(root->key, "$");
    // A container's value is its child count, in braces for an object and in brackets for an
    // array.
    EXPECT_EQ(root->value, "{2}");
    EXPECT_EQ(root->kind, JSONNode::Kind::object);
    ASSERT_TRUE(root->children);
    EXPECT_EQ((*root->children)[0].key, "a");
    // hasChildren is false for an empty container, although its children are set.
    EXPECT_FALSE((*root->children)[0].hasChildren());
    EXPECT_EQ((*root->children)[1].value, "[0]");
    EXPECT_FALSE((*root->children)[1].hasChildren());
    const auto emptyRoot = JSONNode::build("{}");
    ASSERT_TRUE(emptyRoot);
    EXPECT_FALSE(emptyRoot->hasChildren());
}

TEST(JSONNode, RankTable)
{
    // The match is exact and minds case: Path and events get 50, the same as an empty name, which
    // puts them behind the ranked keys 0 to 8.
    const std::pair<std::string_view, int> ranks[]
        = {{"event", 0}, {"event_type", 1}, {"time", 2}, {"process", 3}, {"target", 4}, {"args", 5},
            {"executable", 6}, {"audit_token", 7}, {"path", 8}, {"Path", 50}, {"", 50}, {"events", 50}};
    for (const auto& [name, rank] : ranks)
        EXPECT_EQ(JSONNode::order(name), rank) << name;
}

std::string nested(std::size_t levels, char open, char close)
{
    // Three levels of brackets give [[[]]], so the innermost container is empty.
    return std::string(levels, open) + std::string(levels, close);
}

// Nesting is capped before anything recurses: at the cap the tree builds,
// past it (and far past it) there is no root and no crash.
TEST(JSONNode, NestingPastTheCapHasNoRoot)
{
    const auto atCap = JSONNode::build(nested(JSONNode::kMaxDepth, '[', ']'));
    ASSERT_TRUE(atCap);
    // Starts at 1 because the root is itself a level. The walk stops at the innermost, empty
    // array: for [[[]]] it takes two steps and counts 3.
    std::size_t depth = 1;
    for (const JSONNode* node = &*atCap; node->hasChildren(); node = &node->children->front())
        ++depth;
    EXPECT_EQ(depth, JSONNode::kMaxDepth);
    EXPECT_FALSE(JSONNode::build(nested(JSONNode::kMaxDepth + 1, '[', ']')));
    // Deep enough to exhaust the stack if anything recursed before the depth was checked.
    EXPECT_FALSE(JSONNode::build(nested(200000, '[', ']')));
    std::string objects;
    // The same cap must hold for objects. The text is otherwise valid JSON, with 5000 closing
    // braces around a 1, so only its depth can refuse it.
    for (int i = 0; i < 5000; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(5000, '}');
    EXPECT_FALSE(JSONNode::build(objects));
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(JSONNode::build("{\"a\":\"" + std::string(1000, '[') + "\"}"));
}

// Every cut and every one-byte change of a small event either builds or
// fails cleanly (the sanitizer build runs this too).
TEST(JSONNode, DamagedBytesBuildOrFailCleanly)
{
    // The two literals join into one document. It mixes escapes, an exponent, empty containers and
    // nested arrays, and its n is one more than the largest unsigned 64-bit number.
    const std::string json = R"({"event":{"exec":{"args":["a\u00e9\"",1.5e3,-0,true,null,[],{}]}},)"
                             R"("n":18446744073709551616,"s":"x\\y","o":{"k":[{"z":[1]}]}})";
    ASSERT_TRUE(JSONNode::build(json));
    std::size_t built = 0;
    // The bound includes json.size(), so the last round passes the whole text. Each shorter cut
    // lacks at least the final brace and must fail.
    for (std::size_t cut = 0; cut <= json.size(); ++cut)
        built += JSONNode::build(std::string_view(json).substr(0, cut)).has_value();
    EXPECT_EQ(built, 1u); // only the whole document
    // Besides characters with a meaning in JSON the list has 0xff, which never occurs in valid
    // UTF-8, and a zero byte, which must not be taken for the end of the text.
    const char replacements[]
        = {'{', '}', '[', ']', '"', '\\', ',', ':', '0', '-', 'e', 'x', ' ', '\xff', '\0'};
    for (std::size_t at = 0; at < json.size(); ++at)
        for (const char byte : replacements) {
            // A fresh copy for each byte keeps the damage to one change at a time.
            std::string damaged = json;
            damaged[at] = byte;
            if (const auto root = JSONNode::build(damaged)) {
                // A result must still be an object: one changed byte cannot turn both the first
                // and the last brace into brackets.
                EXPECT_EQ(root->kind, JSONNode::Kind::object);
            }
        }
}

TEST(JSONNode, LongStringsAndWideArraysKeepEverything)
{
    // One mebibyte of text, to show that a long value is not shortened for display.
    const std::string text(1 << 20, 'x');
    const auto root = JSONNode::build("{\"s\":\"" + text + "\"}");
    ASSERT_TRUE(root);
    EXPECT_EQ((*root->children)[0].value->size(), text.size());
    std::string wide = "[";
    for (int i = 0; i < 100000; ++i)
        wide += i == 0 ? "0" : ",0";
    wide += "]";
    const auto array = JSONNode::build(wide);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->value, "[100000]");
    // Ids count from zero, so the last of 100000 elements is 99999.
    EXPECT_EQ(array->children->back().id, "$[99999]");
}

} // namespace
