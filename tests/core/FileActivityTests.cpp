/*
 * Checks how file events are chosen as rows, hidden as noise and tallied into cards. A table of
 * single events is put both to isRow and to a whole run, so the two must agree, and a second table
 * tests the noise paths alone. Larger scripts then check the ranking of the tallies, the equality
 * of one worker and four, and a cancelled run. The events come from testevents::Script, and run
 * receives pointers to them.
 */
#include "Analysis/FileActivity.h"

#include "AnalysisEvents.h"
#include "ES/UserResolver.h"
#include "Model/TextMatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using FileActivity::Operation;
using testevents::process;

// Both lookups answer with nothing, so no expected row can depend on names known to the machine.
// The resolver is static because callers get a reference that must outlive the call.
const UserResolver& noNames()
{
    static const UserResolver resolver({[](std::uint32_t) { return std::optional<std::string>(); },
        [](std::uint32_t) { return std::optional<std::string>(); }});
    return resolver;
}

struct RowCase {
    std::string_view name;
    std::string type;
    std::vector<std::string> paths;
    std::optional<std::string> modified; // the "Modified" detail row
    Operation operation = Operation::all;
    bool hideCaches = true;
    std::string search;
    bool want = false;
};

// GoogleTest needs names that are unique within the suite and made of letters, digits or
// underscores, so a new case must keep to that.
std::string rowCaseName(const testing::TestParamInfo<RowCase>& info)
{
    return std::string(info.param.name);
}

// Only the exact value yes makes a close count as modified, and even then it stays out of the all
// operation. For a rename the destination decides about noise: from Library/Caches to Documents is
// shown, the other way round is hidden.
const std::vector<RowCase> kRowCases = {
    {"WriteIsAChange", "write", {"/Users/a/notes.txt"}, {}, Operation::all, true, "", true},
    {"AllChangesNeverListsClose", "close", {"/Users/a/notes.txt"}, "yes", Operation::all, true, "", false},
    {"AllChangesNeverListsOpen", "open", {"/Users/a/notes.txt"}, {}, Operation::all, true, "", false},
    {"AllChangesNeverListsSetattrlist", "setattrlist", {"/Users/a/x"}, {}, Operation::all, true, "", false},
    {"AttributesListSetattrlist", "setattrlist", {"/Users/a/x"}, {}, Operation::attributes, true, "", true},
    {"OpenedListsOpen", "open", {"/Users/a/x"}, {}, Operation::opened, true, "", true},
    {"ModifiedListsCloseWithYes", "close", {"/Users/a/x"}, "yes", Operation::modified, true, "", true},
    {"ModifiedDropsCloseWithNo", "close", {"/Users/a/x"}, "no", Operation::modified, true, "", false},
    {"ModifiedDropsCloseWithYesInCapitals", "close", {"/Users/a/x"}, "Yes", Operation::modified, true, "",
        false},
    {"ModifiedDropsCloseWithoutTheRow", "close", {"/Users/a/x"}, {}, Operation::modified, true, "", false},
    {"DeletedIsNotCreated", "unlink", {"/Users/a/x"}, {}, Operation::created, true, "", false},
    {"UncataloguedTypeIsNoRow", "made_up", {"/Users/a/x"}, {}, Operation::all, true, "", false},
    {"UserCacheHidden", "write", {"/Users/a/Library/Caches/com.app/db"}, {}, Operation::all, true, "", false},
    {"UserCacheShownWithToggleOff", "write", {"/Users/a/Library/Caches/com.app/db"}, {}, Operation::all,
        false, "", true},
    {"PrivateVarFoldersHidden", "write", {"/private/var/folders/zz/T/tmp1"}, {}, Operation::all, true, "",
        false},
    {"VarFoldersWithoutPrivateShown", "write", {"/var/folders/zz/T/tmp1"}, {}, Operation::all, true, "",
        true},
    {"RenameFromCacheToCleanShown", "rename", {"/Users/a/Library/Caches/x", "/Users/a/Documents/x"}, {},
        Operation::moved, true, "", true},
    {"RenameFromCleanIntoCacheHidden", "rename", {"/Users/a/Documents/x", "/Users/a/Library/Caches/x"}, {},
        Operation::moved, true, "", false},
    {"EventWithoutPathsIsNeverNoise", "create", {}, {}, Operation::created, true, "", true},
    {"SearchMatchesAPathCaseInsensitively", "write", {"/Users/a/Report.TXT"}, {}, Operation::all, true,
        "report.txt", true},
    {"SearchThatMatchesNothingDrops", "write", {"/Users/a/notes.txt"}, {}, Operation::all, true, "zzz-none",
        false},
};

class FileActivityRows : public testing::TestWithParam<RowCase> { };

TEST_P(FileActivityRows, FollowTheOperationCloseNoiseAndSearchTests)
{
    const RowCase& c = GetParam();
    testevents::Script script;
    ESEvent& event = script.add(c.type, process(10, 1, 1, "/usr/bin/tool"));
    event.paths.assign(c.paths.begin(), c.paths.end());
    if (c.modified)
        event.fields.push_back({"Modified", *c.modified});
    const FileActivity::Query query{c.operation, c.hideCaches, c.search};
    // isRow takes the search as a TextQuery beside the query, while run gets the query alone, so
    // both must come from c.search for the two checks to ask the same question.
    EXPECT_EQ(FileActivity::isRow(event, query, TextQuery(c.search), noNames()), c.want);
    const std::vector<const ESEvent*> events{&event};
    const auto result = FileActivity::run(events, query, noNames(), nullptr, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count(), c.want ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(FileActivity, FileActivityRows, testing::ValuesIn(kRowCases), rowCaseName);

struct NoiseCase {
    std::string_view name;
    std::string_view path;
    bool noise;
};

// The slash after a folder is part of the match: /Users/a/Library/Caches alone is not noise, and
// .gitignore is not taken for .git/. The /private/var entries count only with /private in front,
// as the path is compared without resolving links.
const NoiseCase kNoiseCases[] = {
    {"UserCaches", "/Users/a/Library/Caches/com.apple.Safari/Cache.db", true},
    {"SystemCaches", "/Library/Caches/com.apple.iconservices.store", true},
    {"CachesFolderItselfWithoutSlash", "/Users/a/Library/Caches", false},
    {"CachesInOtherCase", "/Users/a/library/caches/x", false},
    {"PrivateVarFolders", "/private/var/folders/zz/T/x", true},
    {"VarFolders", "/var/folders/zz/T/x", false},
    {"SwiftBuild", "/Users/a/src/app/.build/debug/app", true},
    {"DerivedData", "/Users/a/Library/Developer/Xcode/DerivedData/App/x", true},
    {"GitInternals", "/Users/a/src/app/.git/index", true},
    {"GitIgnoreIsNotInternals", "/Users/a/src/app/.gitignore", false},
    {"UuidText", "/private/var/db/uuidtext/AB/CDEF", true},
    {"Diagnostics", "/private/var/db/diagnostics/Persist/0000.tracev3", true},
    {"DiagnosticsWithoutPrivate", "/var/db/diagnostics/Persist/0000.tracev3", false},
    {"PlainDocument", "/Users/a/Documents/plan.txt", false},
    {"Empty", "", false},
};

class FileActivityNoise : public testing::TestWithParam<NoiseCase> { };

TEST_P(FileActivityNoise, IsCaseSensitiveAndTakesPrefixesAsReported)
{
    EXPECT_EQ(FileActivity::isNoise(GetParam().path), GetParam().noise) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(FileActivity, FileActivityNoise, testing::ValuesIn(kNoiseCases),
    [](const testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

// Each title must lead back to its operation, while a change of case or a trailing blank finds
// nothing. The three types left out of the 16 are those the row table lists only under narrower
// operations.
TEST(FileActivity, OperationsAreFoundOnlyByTheirExactTitles)
{
    for (const Operation operation : FileActivity::kAllOperations)
        EXPECT_EQ(FileActivity::operationFromTitle(FileActivity::title(operation)), operation);
    EXPECT_FALSE(FileActivity::operationFromTitle("all changes"));
    EXPECT_FALSE(FileActivity::operationFromTitle("Created "));
    EXPECT_EQ(FileActivity::changeTypes().size(), 16u);
    for (const char* left : {"close", "open", "setattrlist"})
        EXPECT_FALSE(FileActivity::changeTypes().contains(left)) << left;
}

// Flattens a tally to key=count strings in the order given, so one comparison covers keys, counts
// and ranking. An empty key shows as =1.
std::vector<std::string> keys(const std::vector<CountItem>& items)
{
    std::vector<std::string> result;
    for (const CountItem& item : items)
        result.push_back(item.key + "=" + std::to_string(item.count));
    return result;
}

// Eleven events go in and the cache write drops out, leaving 7 + 2 + 1 = 10 rows. The event
// without paths adds the empty directory, which sorts first among the counts of one, so /d2 to /d5
// take the remaining places and /d6 and /d7 are left off.
TEST(FileActivity, CardsCountTheRowsWithTiesInKeyOrderAndNeverASeventhRow)
{
    testevents::Script script;
    // Seven directories: /d1 three times, the rest once each, so six of them
    // tie for the last five places and only the key order picks them.
    for (const char* dir : {"/d7", "/d3", "/d1", "/d5", "/d2", "/d6", "/d4"}) {
        ESEvent& e = script.add("write", process(10, 1, 1, "/usr/bin/editor"));
        e.paths = {std::string(dir) + "/file"};
    }
    for (int i = 0; i < 2; ++i)
        script.add("write", process(11, 1, 1, "/bin/zsh")).paths = {"/d1/other"};
    script.add("unlink", process(12, 1, 1, "/bin/rm")); // no paths: the "" directory
    script.add("write", process(13, 1, 1, "/usr/bin/cache")).paths = {"/Users/a/Library/Caches/x"}; // noise
    const std::vector<const ESEvent*> events = script.list();

    const auto result = FileActivity::run(events, {}, noNames(), nullptr, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count(), 10u);
    EXPECT_EQ(keys(result->directories),
        (std::vector<std::string>{"/d1=3", "=1", "/d2=1", "/d3=1", "/d4=1", "/d5=1"}));
    EXPECT_EQ(
        keys(result->processes), (std::vector<std::string>{"/usr/bin/editor=7", "/bin/zsh=2", "/bin/rm=1"}));
    // The key is the full path, which keeps programs of the same name apart; the label is its last
    // component.
    EXPECT_EQ(result->processes[0].label, "editor");
    EXPECT_EQ(keys(result->operations), (std::vector<std::string>{"Write=9", "Unlink=1"}));

    // The search narrows the cards with the rows.
    const auto searched = FileActivity::run(events, {Operation::all, true, "zsh"}, noNames(), nullptr, 1);
    ASSERT_TRUE(searched);
    // None of the file paths contains zsh, so the two rows are found through their process.
    EXPECT_EQ(keys(searched->directories), (std::vector<std::string>{"/d1=2"}));
}

TEST(FileActivity, OneAndManyWorkersGiveTheSameResultAndACancelGivesNone)
{
    testevents::Script script;
    const char* types[] = {"write", "close", "rename", "create", "open", "unlink"};
    // The different moduli spread types, processes and directories over the whole list. Every
    // fifth event has no path and counts under the empty directory.
    for (int i = 0; i < 70'000; ++i) {
        ESEvent& e
            = script.add(types[i % 6], process(100 + i % 13, 1, 1, "/usr/bin/p" + std::to_string(i % 9)));
        if (i % 5 != 0)
            e.paths = {"/data/d" + std::to_string(i % 17) + "/f"};
        if (i % 4 == 0)
            e.fields.push_back({"Modified", "yes"});
    }
    const std::vector<const ESEvent*> events = script.list();
    const FileActivity::Query query{Operation::modified, true, ""};
    const auto one = FileActivity::run(events, query, noNames(), nullptr, 1);
    const auto many = FileActivity::run(events, query, noNames(), nullptr, 4);
    ASSERT_TRUE(one && many);
    EXPECT_GT(one->count(), 0u);
    // The rows and all three tallies are compared, so dividing the work may change neither the
    // selection nor the counts.
    EXPECT_EQ(one->rows, many->rows);
    EXPECT_EQ(one->directories, many->directories);
    EXPECT_EQ(one->processes, many->processes);
    EXPECT_EQ(one->operations, many->operations);

    // The flag is already set when run starts, and the answer must be empty, not a partial result.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(FileActivity::run(events, query, noNames(), &cancelled, 4));
}

} // namespace
