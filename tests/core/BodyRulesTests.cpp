/*
 * Tests the small rules that the body decoders are built from, one at a time: code tables, wait
 * statuses, flag texts, path joining, user names and target labels. It then runs a BodyDecoder on
 * hand-made JSON and checks what its calls write into the ESEvent it was given, and finally parses
 * an event of unknown type from start to finish. Most checks sit on the edge between missing,
 * empty and zero, because each of the three gives a different result in many of these rules.
 */
#include "ES/BodyDecoder.h"
#include "ES/BodyDispatch.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"

#include "JSONTestDocument.h"

#include <gtest/gtest.h>

namespace {

// The code is an index into the table. A code outside it is printed as a number, so 10 in the
// ten-entry sshResults gives "10" and -1 gives "-1", while a missing code gives a dash.
TEST(BodyRules, NameOfTableValue)
{
    EXPECT_EQ(ESParser::name(ESParser::sshResults, 2), "success");
    EXPECT_EQ(ESParser::name(ESParser::sshResults, 10), "10");
    EXPECT_EQ(ESParser::name(ESParser::sshResults, std::nullopt), "\u2014");
    EXPECT_EQ(ESParser::name(ESParser::tccReasons, 14), "14");
    EXPECT_EQ(ESParser::name(ESParser::tccReasons, 13), "prompt cancel");
    EXPECT_EQ(ESParser::name(ESParser::tccReasons, -1), "-1");
    EXPECT_EQ(ESParser::name(ESParser::btmItemTypes, 3), "launch agent");
    EXPECT_EQ(ESParser::name(ESParser::getTaskTypes, 0), "task_for_pid");
}

// The size decides where names end and bare numbers begin. tccReasons has 14 entries, so 13 is the
// last named reason and 14 prints as "14".
TEST(BodyRules, TableSizes)
{
    EXPECT_EQ(ESParser::getTaskTypes.size(), 3u);
    EXPECT_EQ(ESParser::btmItemTypes.size(), 5u);
    EXPECT_EQ(ESParser::authTypes.size(), 4u);
    EXPECT_EQ(ESParser::sshResults.size(), 10u);
    EXPECT_EQ(ESParser::tccUpdateTypes.size(), 4u);
    EXPECT_EQ(ESParser::tccRights.size(), 7u);
    EXPECT_EQ(ESParser::tccReasons.size(), 14u);
    EXPECT_EQ(ESParser::tccIdentityTypes.size(), 4u);
    EXPECT_EQ(ESParser::profileSources.size(), 2u);
    EXPECT_EQ(ESParser::suspendTypes.size(), 3u);
    EXPECT_EQ(ESParser::xpcDomain(8), "gui");
    EXPECT_EQ(ESParser::xpcDomain(1), "system");
    // Codes without a domain give an empty optional, unlike name(), which always returns some
    // text.
    EXPECT_FALSE(ESParser::xpcDomain(0));
    EXPECT_FALSE(ESParser::xpcDomain(9));
    EXPECT_FALSE(ESParser::xpcDomain(std::nullopt));
}

// The low seven bits decide: zero means a normal exit with the code in bits 8 to 15, all set means
// stopped, and anything else is a signal number, with 0x80 marking a core dump. So 0x8b is 0x80 +
// 11, SIGSEGV. 0x10000 has its only bit above the code and reads as exit 0, and -1 has all low
// bits set and reads as stopped.
TEST(BodyRules, WaitStatus)
{
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "exit 0"},
        {256, "exit 1"},
        {0x137f, "stopped"},
        {9, "killed by SIGKILL"},
        {0x8b, "killed by SIGSEGV (core dumped)"},
        {0xff00, "exit 255"},
        {-1, "stopped"},
        {0x10000, "exit 0"},
    };
    for (auto [status, text] : cases)
        EXPECT_EQ(ESParser::waitStatus(status), text) << status;
}

// Named bits are listed in a fixed order: 0x601 is 0x1 + 0x200 + 0x400, which gives read, create,
// truncate. Unnamed bits are left out when a named one is present, but with no named bit the whole
// value is printed in hexadecimal.
TEST(BodyRules, FlagAndProtectionTexts)
{
    EXPECT_EQ(ESParser::fflagDescription(3), "read, write");
    EXPECT_EQ(ESParser::fflagDescription(0x601), "read, create, truncate");
    EXPECT_EQ(ESParser::fflagDescription(0x808), "append, exclusive");
    EXPECT_EQ(ESParser::fflagDescription(0), "0x0");
    EXPECT_EQ(ESParser::fflagDescription(0x4), "0x4");
    EXPECT_EQ(ESParser::fflagDescription(1074790400), "0x40100000");
    // -4 has every bit set except the lowest two, so read and write are missing and all the other
    // names appear.
    EXPECT_EQ(ESParser::fflagDescription(-4), "append, create, truncate, exclusive");
    EXPECT_EQ(ESParser::fflagDescription(0x4 | 0x100000), "0x100004");
    // Each position stands for one bit: 1 for r, 2 for w and 4 for x, so 5 is r-x.
    EXPECT_EQ(ESParser::protDescription(0), "---");
    EXPECT_EQ(ESParser::protDescription(7), "rwx");
    EXPECT_EQ(ESParser::protDescription(5), "r-x");
    EXPECT_EQ(ESParser::protDescription(2), "-w-");
}

// A slash is added only if the directory does not already end in one. A missing or empty name
// leaves the directory unchanged. An empty directory still counts as present and gives "/a",
// whereas a missing one gives plain "a".
TEST(BodyRules, Join)
{
    EXPECT_EQ(ESParser::join("/tmp/", "a"), "/tmp/a");
    EXPECT_EQ(ESParser::join("/tmp", "a"), "/tmp/a");
    EXPECT_EQ(ESParser::join("/tmp", ""), "/tmp");
    EXPECT_EQ(ESParser::join("/tmp", std::nullopt), "/tmp");
    EXPECT_EQ(ESParser::join(std::nullopt, "a"), "a");
    EXPECT_EQ(ESParser::join(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(ESParser::join("", "a"), "/a");
}

struct DestinationCase {
    std::string_view name;
    std::string_view json;
    // Empty when the map gives no usable destination, which is different from an empty path.
    std::optional<std::string> want;
};

// The order of choice is existing_file, then new_path; a map with its own path also counts. A null
// existing_file is treated as missing. Unlike join, a directory without a file name keeps the
// added slash, as in "/tmp/", and a lone file name gets one in front.
const DestinationCase kDestinationCases[] = {
    {"LoneFileName", R"({"destination_type": 1, "new_path": {"filename": "x"}})", "/x"},
    {"DirAndName", R"({"new_path": {"dir": {"path": "/tmp"}, "filename": "b"}})", "/tmp/b"},
    {"DirWithSlash", R"({"new_path": {"dir": {"path": "/tmp/"}, "filename": "b"}})", "/tmp/b"},
    {"DirWithoutName", R"({"new_path": {"dir": {"path": "/tmp"}}})", "/tmp/"},
    {"ExistingFileWins", R"({"existing_file": {"path": "/a"}, "new_path": {"filename": "x"}})", "/a"},
    {"NullExistingFile", R"({"existing_file": null, "new_path": {"filename": "x"}})", "/x"},
    {"MapItselfIsAFile", R"({"path": "/c"})", "/c"},
    {"NothingUsable", R"({"mode": 420})", std::nullopt},
};

class Destinations : public testing::TestWithParam<DestinationCase> { };

TEST_P(Destinations, Resolve)
{
    const JSONTestDocument document(GetParam().json);
    // Stops here if the JSON in the table is malformed, so that a typing error is not mistaken for
    // a wrong destination.
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(ESParser::destination(document.object()), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(BodyRules, Destinations, testing::ValuesIn(kDestinationCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyRules, DestinationOfNothing)
{
    EXPECT_FALSE(ESParser::destination(std::nullopt));
}

// Accepts a number or a map with a "uid" member, but does not convert strings. Negative numbers
// wrap to 32 bits unsigned: -2 becomes 4294967296 - 2 = 4294967294.
TEST(BodyRules, UidOfNumberOrMap)
{
    const JSONTestDocument document(R"({"n": 501, "m": {"uid": 502}, "s": "501", "e": {}, "neg": -2})");
    const JSONObject object = document.object();
    EXPECT_EQ(ESParser::uid(object.value("n")), 501u);
    EXPECT_EQ(ESParser::uid(object.value("m")), 502u);
    EXPECT_EQ(ESParser::uid(object.value("s")), std::nullopt);
    EXPECT_EQ(ESParser::uid(object.value("e")), std::nullopt);
    EXPECT_EQ(ESParser::uid(object.value("neg")), 4294967294u);
    EXPECT_EQ(ESParser::uid(std::nullopt), std::nullopt);
}

// A non-empty name wins over the id, so "alice" stays even with id 0. An empty name counts as
// missing; the id is then looked up, and if no account has it the text is "uid N". Without name
// and id there is no text. The "root" check relies on the host naming uid 0 that way.
TEST(BodyRules, DescribeUser)
{
    EXPECT_EQ(ESParser::describeUser("alice", 0, UserResolver::shared()), "alice");
    EXPECT_EQ(ESParser::describeUser("", 0, UserResolver::shared()), "root");
    // 64999 has no account in the platform table and no test names it.
    EXPECT_EQ(ESParser::describeUser("", 64999, UserResolver::shared()), "uid 64999");
    EXPECT_EQ(ESParser::describeUser(std::nullopt, 64999, UserResolver::shared()), "uid 64999");
    EXPECT_EQ(ESParser::describeUser(std::nullopt, std::nullopt, UserResolver::shared()), std::nullopt);
    EXPECT_EQ(ESParser::describeUser("", std::nullopt, UserResolver::shared()), std::nullopt);
}

// The label is the last part of the path followed by the pid. A trailing slash is ignored, so
// "/Applications/Tool.app/" gives Tool.app, but "/" has no last part and is kept whole. A process
// without a path shows "?" with its pid, and a null pointer shows "?" alone.
TEST(BodyRules, TargetLabel)
{
    ESProcessInfo sudo;
    sudo.path = "/usr/bin/sudo";
    sudo.pid = 12;
    EXPECT_EQ(BodyDecoder::targetLabel(&sudo), "sudo (12)");
    EXPECT_EQ(BodyDecoder::targetLabel(nullptr), "?");
    ESProcessInfo unnamed;
    unnamed.pid = 3;
    EXPECT_EQ(BodyDecoder::targetLabel(&unnamed), "? (3)");
    ESProcessInfo bare;
    bare.path = "launchd";
    bare.pid = 1;
    EXPECT_EQ(BodyDecoder::targetLabel(&bare), "launchd (1)");
    ESProcessInfo root;
    root.path = "/";
    root.pid = 0;
    EXPECT_EQ(BodyDecoder::targetLabel(&root), "/ (0)");
    root.path = "/Applications/Tool.app/";
    EXPECT_EQ(BodyDecoder::targetLabel(&root), "Tool.app (0)");
}

TEST(BodyDecoderContext, RowsPathsAndLists)
{
    const JSONTestDocument document(R"({
        "args": ["ls", 5, "-l", null, {"x": 1}], "not_a_list": "ls",
        "results": [{"right_name": "a"}, "b", {"right_name": "c"}],
        "file": {"path": "/tmp/a"}, "empty": "", "flag": true})");
    ESEvent event;
    // The decoder writes into event as its methods are called, so the checks below read event
    // directly.
    BodyDecoder decoder(event, document.object(), UserResolver::shared());
    // Entries of another type are skipped without an error, so positions in the result can differ
    // from those in the JSON.
    EXPECT_EQ(decoder.strings("args"), (std::vector<SharedText>{"ls", "-l"}));
    EXPECT_TRUE(decoder.strings("not_a_list").empty());
    EXPECT_TRUE(decoder.strings("missing").empty());
    // The bare string "b" is left out, which moves the second map to index 1.
    EXPECT_EQ(decoder.maps("results").size(), 2u);
    EXPECT_EQ(decoder.maps("results")[1].string("right_name"), "c");

    // add() makes no row for an empty or missing value. Rows that must exist even when empty need
    // another way in.
    decoder.add("Empty", decoder.string("empty"));
    decoder.add("Missing", decoder.string("missing"));
    decoder.add("Second", std::string("b"));
    decoder.add("First", "a");
    decoder.addYesNo("Flag", decoder.boolean("flag"));
    decoder.addYesNo("No flag", std::nullopt);
    // Rows stay in the order of the calls, not sorted by label, and a missing boolean gives no row
    // rather than "no".
    EXPECT_EQ(event.fields, (std::vector<KV>{{"Second", "b"}, {"First", "a"}, {"Flag", "yes"}}));

    decoder.path(decoder.value("file"));
    decoder.path(decoder.value("missing"));
    decoder.path(decoder.value("empty")); // an empty path is kept as it is
    EXPECT_EQ(event.paths, (std::vector<SharedText>{"/tmp/a", ""}));
    EXPECT_EQ(decoder.firstPath(), "/tmp/a");
    // The empty second path still takes part in the join, which is why the text ends in the
    // separator.
    EXPECT_EQ(decoder.joinedPaths(" \u2192 "), "/tmp/a \u2192 ");
}

struct OpenDirectoryCase {
    std::string_view name;
    std::string_view json;
    // Has three states: true, false, and empty when the body holds no usable error code.
    std::optional<bool> success;
    std::optional<std::string> failureReason;
    std::vector<KV> fields;
    bool hasInstigator;
};

// Code 0 means success, and any other number is a failure with the system's error text and the
// code, so 13 gives "Permission denied (13)". The string "0" is not a number, so the outcome stays
// unset. An empty db_path adds no Database row.
const OpenDirectoryCase kOpenDirectoryCases[] = {
    {"Success", R"({"error_code": 0, "node_name": "/Local/Default", "db_path": ""})", true, std::nullopt,
        {{"Node", "/Local/Default"}}, false},
    {"Failure", R"({"error_code": 13, "db_path": "/var/db/dslocal", "instigator": {"ppid": 1}})", false,
        "Permission denied (13)", {{"Database", "/var/db/dslocal"}}, true},
    {"NoErrorCode", R"({"error_code": "0"})", std::nullopt, std::nullopt, {}, false},
};

class OpenDirectoryCommon : public testing::TestWithParam<OpenDirectoryCase> { };

TEST_P(OpenDirectoryCommon, SetsOutcomeAndRows)
{
    const auto& c = GetParam();
    const JSONTestDocument document(c.json);
    ESEvent event;
    BodyDecoder decoder(event, document.object(), UserResolver::shared());
    // Fills the outcome, the rows and the instigator in one call, so all four are checked on the
    // same event.
    decoder.odCommon();
    EXPECT_EQ(event.success, c.success);
    EXPECT_EQ(event.failureReason, c.failureReason);
    EXPECT_EQ(event.fields, c.fields);
    EXPECT_EQ(event.instigator.has_value(), c.hasInstigator);
}

INSTANTIATE_TEST_SUITE_P(BodyRules, OpenDirectoryCommon, testing::ValuesIn(kOpenDirectoryCases),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through the full parser rather than calling a decoder. In epsilon the path is a number, so
// file_path is used instead. The file nested inside eta is not searched, and the list and the
// number give nothing. Sorted keys put /tmp/a from alpha before /e from epsilon, and the first
// path becomes the detail.
TEST(GenericBody, UnknownTypeSortsKeysAndTakesStringsAndPaths)
{
    const std::string json
        = R"({"event": {"future_type": {"zeta": "1", "alpha": {"path": "/tmp/a"}, "beta": "", "gamma": 5,)"
          R"( "delta": "x", "eta": {"file": {"path": "/no"}}, "list": ["s"], "epsilon": {"path": 3, "file_path": "/e"}}},)"
          R"( "time": "2024-05-01T10:20:30Z"})";
    // Guards the premise: if this name ever got its own decoder, the checks below would no longer
    // test the generic rules.
    ASSERT_EQ(bodyDecoderFor("future_type"), nullptr);
    const auto result = ESParser::parse(json, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    ASSERT_EQ(result.events.size(), 1u);
    const ESEvent& event = result.events[0];
    EXPECT_EQ(event.paths, (std::vector<SharedText>{"/tmp/a", "/e"}));
    EXPECT_EQ(event.fields, (std::vector<KV>{{"delta", "x"}, {"zeta", "1"}}));
    EXPECT_EQ(event.detail, "/tmp/a");
    // Tests that the optional is empty, not that the outcome is false: generic decoding claims
    // neither success nor failure.
    EXPECT_FALSE(event.success);
    EXPECT_FALSE(event.target);
}

} // namespace
