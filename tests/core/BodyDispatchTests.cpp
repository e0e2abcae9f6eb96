/*
 * Checks that the catalogue of event types, the decoder lookup and the case tables agree with one
 * another, and then decodes selected inputs end to end. The coverage tests compare sets of names
 * and labels from the four family tables, so adding a type means touching the catalogue, a decoder
 * and a table together. The rest covers the generic fallback for unknown types, the path taken
 * from a URL, and fixture files that are read, parsed and matched against full expected events.
 */
#include "BodyTestSupport.h"
#include "ES/UserResolver.h"

#include "ES/Bodies.h"
#include "ES/BodyDispatch.h"
#include "ES/ESCatalog.h"
#include "ES/ESParser.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// Collects the names into a set so they can be compared whatever their order. The set drops
// duplicates, so its size counts distinct names and not catalogue entries.
std::set<std::string, std::less<>> catalogueNames()
{
    std::set<std::string, std::less<>> names;
    for (const ESEventType& type : ESCatalog::shared().types)
        names.insert(type.name);
    return names;
}

TEST(BodyDispatch, CoversExactlyTheCatalogue)
{
    const auto catalogue = catalogueNames();
    // This number changes with every type added to or removed from the catalogue. It also keeps
    // the comparison below from passing on two empty sets.
    ASSERT_EQ(catalogue.size(), 106u);
    const auto decoded = Bodies::decodedTypes();
    const std::set<std::string, std::less<>> decodedSet(decoded.begin(), decoded.end());
    // Set equality works both ways: it fails for a catalogued type without a decoder and for a
    // decoder whose type is not catalogued.
    EXPECT_EQ(decodedSet, catalogue);
    EXPECT_EQ(decoded.size(), catalogue.size()); // no name twice
    // Bodies::decodedTypes() and bodyDecoderFor() are separate ways in, so a listed name must also
    // be found by the lookup.
    for (const std::string& name : catalogue)
        EXPECT_NE(bodyDecoderFor(name), nullptr) << name;
}

// Covers near misses on both sides of real names: other case, stray spaces, one letter more or
// less, a bare prefix such as "od_group", and a name that sorts late. Each must give a null
// decoder, which sends the event to generic decoding.
TEST(BodyDispatch, MatchesNamesExactly)
{
    for (const std::string_view name :
        {"", "Exec", "exec ", " exec", "execs", "exe", "od_group", "future_event", "zzz"})
        EXPECT_EQ(bodyDecoderFor(name), nullptr) << '"' << name << '"';
}

// Each family table exercises every type of its family at least once.
TEST(BodyDispatch, TablesExerciseEveryType)
{
    std::set<std::string, std::less<>> tested;
    // The braces build a list of spans, so only the views are copied and not the cases.
    for (const auto table :
        {BodyTest::processCases(), BodyTest::fileCases(), BodyTest::authCases(), BodyTest::securityCases()}) {
        for (const BodyTest::Case& c : table)
            tested.emplace(c.type);
    }
    // Equality also catches a table row whose type is misspelt, because that name is not in the
    // catalogue.
    EXPECT_EQ(tested, catalogueNames());
}

// The rows that the process tree and the detections look up by label: each
// pair must be produced by some case of the tables, which check the decoder.
TEST(BodyDispatch, TablesProduceEveryLabelReadDownstream)
{
    // When other code starts to look up a row by its label, add the pair here so that the label
    // cannot be renamed unnoticed.
    const std::pair<std::string_view, std::string_view> readBack[] = {
        {"exit", "Status"},
        {"close", "Modified"},
        {"btm_launch_item_add", "Item type"},
        {"btm_launch_item_add", "Executable"},
        {"btm_launch_item_add", "Item"},
        {"profile_add", "Organization"},
        {"profile_add", "Identifier"},
        {"kextload", "Identifier"},
        {"od_group_add", "Group"},
        {"od_attribute_set", "Attribute"},
        {"od_attribute_set", "Value"},
        {"od_attribute_value_add", "Attribute"},
        {"od_attribute_value_add", "Value"},
        {"deleteextattr", "Attribute"},
        {"tcc_modify", "Service"},
        {"tcc_modify", "Right"},
        {"tcc_modify", "Reason"},
        {"tcc_modify", "Identity"},
        {"signal", "Signal"},
        {"get_task", "Type"},
        {"proc_suspend_resume", "Type"},
        {"setmode", "Mode"},
    };
    // Searches the wanted rows of the tables, not decoder output. The parameterised tests tie
    // those wanted rows to what the decoder really yields, so the two checks only work together.
    for (const auto& [type, label] : readBack) {
        bool produced = false;
        for (const auto table : {BodyTest::processCases(), BodyTest::fileCases(), BodyTest::authCases(),
                 BodyTest::securityCases()}) {
            for (const BodyTest::Case& c : table) {
                if (c.type != type)
                    continue;
                for (const KV& row : c.want.fields)
                    produced = produced || row.key == label;
            }
        }
        EXPECT_TRUE(produced) << type << " / " << label;
    }
}

// The keys are taken in sorted order, so delta comes before zeta although the body has them the
// other way round. The empty beta and the number gamma give no row, and alpha gives a path, which
// also becomes the detail.
TEST(BodyDispatch, UnknownTypeDecodesGenerically)
{
    const ESEvent event = BodyTest::decode(
        "future_event", R"({"zeta":"1","alpha":{"path":"/tmp/a"},"beta":"","gamma":5,"delta":"x"})");
    BodyTest::expectMatches(
        event, {.detail = "/tmp/a", .fields = {{"delta", "x"}, {"zeta", "1"}}, .paths = {"/tmp/a"}});
}

// A catalogued type is decoded by its own rules even when its body would
// also fit the generic ones.
TEST(BodyDispatch, CataloguedTypeIgnoresUnnamedKeys)
{
    // With generic rules this body would give a "note" row and the path /tmp/a, and neither may
    // appear.
    const ESEvent event = BodyTest::decode("settime", R"({"note":"x","file":{"path":"/tmp/a"}})");
    BodyTest::expectMatches(event, {.detail = "system clock set"});
}

// An empty optional means the text cannot be used as a URL: it is empty, holds a space or tab, or
// has a broken escape such as %zz or a cut-off %4. An empty string is a valid answer for a URL
// without a path. A trailing slash is dropped unless the path is only "/", and escapes are
// decoded, so x%2Fy becomes x/y.
TEST(UrlPath, FileURLsAndFallbacks)
{
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"file:///Library/LaunchDaemons/x.plist", "/Library/LaunchDaemons/x.plist"},
        {"file://localhost/Users/a%20b/c.plist", "/Users/a b/c.plist"},
        {"file:///Applications/A.app/", "/Applications/A.app"},
        {"file:///", "/"},
        {"https://example.com/a/b?q=1#f", "/a/b"},
        {"https://example.com", ""},
        {"relative/x.plist", "relative/x.plist"},
        {"/abs/x%2Fy", "/abs/x/y"},
        {"file:///caf%C3%A9", "/café"},
        {"", std::nullopt},
        {"not a url", std::nullopt},
        {"file:///bad%zz", std::nullopt},
        {"file:///cut%4", std::nullopt},
        {"file:///caf\xc3\xa9", "/caf\xc3\xa9"},
        {"file:///tab\there", std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Bodies::urlPath(text), want) << text;
}

// Opens in binary mode so that the bytes reach the parser unchanged. A missing file records a
// failure but does not stop the test, and the result is then an empty string.
std::string readFixture(std::string_view name)
{
    std::ifstream in(std::string(QUESSABRIN_FIXTURES_DIR) + "/real/" + std::string(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<ESEvent> parseFixture(std::string_view name)
{
    // Kept in a named variable because the parser gets only a view of the text, which must not
    // dangle during the call.
    const std::string text = readFixture(name);
    auto result
        = ESParser::parse(std::string_view(text), SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    // An issue is reported against the fixture's name, yet the events are still returned, so
    // callers check the count before indexing.
    EXPECT_TRUE(result.issues.empty()) << name;
    return std::move(result.events);
}

TEST(RealCaptures, ExecArgumentsAndEnvironment)
{
    const auto events = parseFixture("esl_testdata_exec.json");
    ASSERT_EQ(events.size(), 1u);
    // The environment row holds just the count, and there is no "DYLD environment" row for this
    // capture.
    BodyTest::expectMatches(events[0],
        {.detail = "date +%c",
            .fields = {{"Working directory", "/Users/t"}, {"Environment", "30 variables"}},
            .paths = {"/bin/date"},
            .args = {"date", "+%c"},
            .cwd = "/Users/t",
            .targetPID = 14522});
}

TEST(RealCaptures, OpenFlags)
{
    // Both events concern opens under the same folder: the first falls back to hexadecimal flags,
    // and the second has a named flag.
    const auto events = parseFixture("esl_testdata_opens.json");
    ASSERT_EQ(events.size(), 2u);
    // 0x40100000 holds none of the named open bits.
    BodyTest::expectMatches(events[0],
        {.detail = "/Users/t/Library/Preferences (0x40100000)",
            .fields = {{"Flags", "0x40100000"}},
            .paths = {"/Users/t/Library/Preferences"}});
    BodyTest::expectMatches(events[1],
        {.detail = "/Users/t/Library/Preferences/com.apple.Terminal.plist (read)",
            .fields = {{"Flags", "read"}},
            .paths = {"/Users/t/Library/Preferences/com.apple.Terminal.plist"}});
}

TEST(RealCaptures, LookupJoinsDirectoryAndRelativeTarget)
{
    const auto events = parseFixture("esl_testdata_lookup.json");
    ASSERT_EQ(events.size(), 1u);
    const std::string path = "/Library/SystemExtensions/3E480FC1-57F3-4BDD-B22E-4FF5A4A01D3B/"
                             "com.objective-see.lulu.extension.systemextension/Contents/MacOS/"
                             "com.objective-see.lulu.extension";
    // The joined path must be the only one: the directory alone must not show up as a second
    // entry.
    BodyTest::expectMatches(events[0], {.detail = path, .paths = {path}});
}

} // namespace
