/*
 * Checks the lookups behind four reference tables: event types, detection rules, command rules and
 * code signing flags. Most tests go through `kept`, which runs the query of one tab and turns the
 * surviving rows into names or titles, so that a single table of cases can cover all four. The
 * others check what those keys can't show: the tab titles, the row ids of rules, the printed flag
 * values and the signer descriptions. The expected values come from the shared built-in tables, so
 * a change to those tables can need a change here.
 */
#include "Analysis/ReferenceQuery.h"

#include "Analysis/CaptureStats.h"
#include "Model/TextMatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ReferenceQuery::Tab;
using ::testing::IsSubsetOf;
using ::testing::IsSupersetOf;

// Event type rows come back as positions in this span, so `kept` must pass and index the same one.
std::span<const ESEventType> types()
{
    return ESCatalog::shared().types;
}

// The keys of the rows `search` keeps on `tab`, in shown order: type names,
// rule titles or flag names. (The signers are never filtered.)
std::vector<std::string> kept(Tab tab, std::string_view search)
{
    std::vector<std::string> keys;
    // No default case, so a compiler that checks enum switches can point here when a tab is added.
    switch (tab) {
    case Tab::events:
        for (std::uint32_t row : ReferenceQuery::eventTypeRows(types(), search))
            keys.push_back(types()[row].name);
        break;
    case Tab::rules:
        // Rule rows carry a pointer to their rule, while the type and flag queries return bare
        // positions that have to be looked up.
        for (const auto& row : ReferenceQuery::eventRuleRows(Detections::eventRules(), search))
            keys.emplace_back(row.element->title);
        break;
    case Tab::commands:
        for (const auto& row : ReferenceQuery::commandRuleRows(Detections::commandRules(), search))
            keys.emplace_back(row.element->title);
        break;
    case Tab::signing:
        for (std::uint32_t row : ReferenceQuery::flagRows(CSFlags::table(), search))
            keys.emplace_back(CSFlags::table()[row].name);
        break;
    }
    return keys;
}

// Also serves as an exact expected list in kSearchCases, so the order of typesIn has to agree with
// the order the query shows.
std::vector<std::string> namesIn(ESCategory category)
{
    std::vector<std::string> names;
    for (const ESEventType& type : ESCatalog::shared().typesIn(category))
        names.push_back(type.name);
    return names;
}

TEST(ReferenceTabs, RawValuesAreTitlesAndTheLookupIsExact)
{
    std::vector<std::string_view> titles;
    for (Tab tab : ReferenceQuery::kAllTabs) {
        titles.push_back(ReferenceQuery::rawValue(tab));
        // Each title must lead back to its own tab, which also rules out two tabs sharing one
        // title.
        EXPECT_EQ(ReferenceQuery::tabFromRaw(ReferenceQuery::rawValue(tab)), tab);
    }
    // Pins both the spelling and the order of kAllTabs.
    EXPECT_EQ(titles,
        (std::vector<std::string_view>{"Event Types", "Detection Rules", "Command Rules", "Code Signing"}));
    // Near misses of every sort: other case, a space at either end, a prefix, the empty string and
    // the enumerators' own names. None may fall back to some tab.
    for (std::string_view other :
        {"event types", "EVENT TYPES", "Event Types ", " Code Signing", "Event", "", "events", "signing"})
        EXPECT_EQ(ReferenceQuery::tabFromRaw(other), std::nullopt) << other;
}

TEST(ReferenceTables, UnfilteredTablesHoldEveryRowInOrder)
{
    // The sizes are fixed numbers, so adding or removing a table row means updating them here.
    EXPECT_EQ(kept(Tab::events, "").size(), 106u);
    EXPECT_EQ(kept(Tab::events, "").front(), types().front().name);
    EXPECT_EQ(kept(Tab::rules, "").size(), 30u);
    EXPECT_EQ(kept(Tab::commands, "").size(), 24u);
    const auto flags = kept(Tab::signing, "");
    // Stops before the lookup of index 27, the last of 28 rows, if the count is off.
    ASSERT_EQ(flags.size(), 28u);
    const CSFlags::Flag& last = CSFlags::table()[27];
    // The highest of 32 bits: the value must print as unsigned, with eight hex digits.
    EXPECT_EQ(ReferenceQuery::flagValue(last.bit) + " " + std::string(last.name),
        "0x80000000 datavault-controller");
    EXPECT_EQ(ReferenceQuery::flagValue(CSFlags::table()[0].bit), "0x00000001");
    // Small values are padded with zeros to eight digits.
    EXPECT_EQ(ReferenceQuery::flagValue(0x200), "0x00000200");
}

// One search on one tab. An empty `want` means that the search must keep nothing.
struct SearchCase {
    std::string_view name;
    Tab tab;
    std::string_view search;
    std::vector<std::string> want; // exactly these, in this order
};

// The namesIn call runs while this array is initialized, before any test starts, so the shared
// catalog must be usable that early.
const SearchCase kSearchCases[] = {
    // A type's name, whatever the case.
    {"TypeNameIgnoresCase", Tab::events, "BTM_LAUNCH", {"btm_launch_item_add", "btm_launch_item_remove"}},
    // The category's label is not its title: "IPC & XPC" is searched, "IPC" only where a name or summary has
    // it.
    {"CategoryTitleWithAmpersand", Tab::events, "ipc & xpc", namesIn(ESCategory::ipc)},
    {"TypeNothing", Tab::events, "no such text", {}},
    // Techniques are shown but not searched, whole or in part.
    {"RuleTechniqueAlone", Tab::rules, "T1110", {}},
    {"RuleSubTechniqueAlone", Tab::rules, "T1021.004", {}},
    {"CommandTechniqueAlone", Tab::commands, "T1059.004", {}},
    // The event types a rule reads.
    {"RuleSource", Tab::rules, "openssh_login",
        {"Password brute force", "Login after brute force", "Remote / root SSH login"}},
    {"RuleExplanation", Tab::rules, "DYLD_", {"Dynamic library injection"}},
    {"RuleTacticIgnoresCase", Tab::rules, "credential access",
        {"Password brute force", "Sensitive data access"}},
    // Flag names only: the bit value is not searched.
    {"FlagName", Tab::signing, "kill", {"kill", "exec-set-kill", "killed"}},
    {"FlagValueIsNotSearched", Tab::signing, "0x200", {}},
    {"FlagUpperCase", Tab::signing, "PLATFORM", {"dyld-platform", "platform-binary", "platform-path"}},
};

// Names the case in a failure message, where GoogleTest would otherwise dump the struct's bytes.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReferenceSearch : public ::testing::TestWithParam<SearchCase> { };

TEST_P(ReferenceSearch, KeepsTheRowsWhoseSearchedFieldsHoldTheText)
{
    const SearchCase& c = GetParam();
    // Compares whole lists, so an extra, missing or misplaced row fails as well.
    EXPECT_EQ(kept(c.tab, c.search), c.want);
}

// The `Table` prefix puts these cases in the suite Table/ReferenceSearch, apart from the plain
// TEST(ReferenceSearch, ...) cases below, which don't use the fixture.
INSTANTIATE_TEST_SUITE_P(Table, ReferenceSearch, ::testing::ValuesIn(kSearchCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceSearch, CategoryTitleKeepsEveryTypeOfThatCategory)
{
    const auto file = kept(Tab::events, "File system");
    // A superset and not an equal list, because types of other categories may match through their
    // own text.
    EXPECT_THAT(file, IsSupersetOf(namesIn(ESCategory::file)));
    // The others kept name the words in their own name or summary.
    for (const std::string& name : file) {
        const ESEventType* type = ESCatalog::shared().find(name);
        ASSERT_NE(type, nullptr);
        if (type->category != ESCategory::file) {
            EXPECT_TRUE(containsCaseInsensitive(type->summary, "file system")) << name;
        }
    }
    // The same title in capitals must still keep the whole category.
    EXPECT_THAT(namesIn(ESCategory::file), IsSubsetOf(kept(Tab::events, "FILE SYSTEM")));
}

TEST(ReferenceSearch, RuleIdsArePositionsInTheWholeTable)
{
    // The same `rules` goes to the query and to the check, because the rows are compared by
    // address.
    const auto rules = Detections::eventRules();
    const auto commands = Detections::commandRules();
    for (std::string_view search : {"", "Persistence", "exec", "root", "sudo", "zz"}) {
        const auto ruleRows = ReferenceQuery::eventRuleRows(rules, search);
        for (std::size_t i = 0; i < ruleRows.size(); ++i) {
            // The id is the place in the full table, not in the filtered result: if a search kept
            // only the rules at 4 and 9, their ids would be 4 and 9, not 0 and 1.
            EXPECT_EQ(ruleRows[i].element, &rules[static_cast<std::size_t>(ruleRows[i].id)]) << search;
            if (i > 0) {
                // Strictly rising ids mean table order with no rule listed twice.
                EXPECT_LT(ruleRows[i - 1].id, ruleRows[i].id) << search;
            }
        }
        const auto commandRows = ReferenceQuery::commandRuleRows(commands, search);
        for (std::size_t i = 0; i < commandRows.size(); ++i) {
            EXPECT_EQ(commandRows[i].element, &commands[static_cast<std::size_t>(commandRows[i].id)])
                << search;
            if (i > 0) {
                EXPECT_LT(commandRows[i - 1].id, commandRows[i].id) << search;
            }
        }
    }
    // The same rule under two searches has the same id.
    const auto persistence = ReferenceQuery::eventRuleRows(rules, "Persistence");
    const auto launch = ReferenceQuery::eventRuleRows(rules, "Background item added");
    // Exactly one match is needed, since front() below stands for that rule.
    ASSERT_EQ(launch.size(), 1u);
    EXPECT_NE(std::find(persistence.begin(), persistence.end(), launch.front()), persistence.end());
}

TEST(ReferenceSigners, EachClassHasItsDescription)
{
    EXPECT_EQ(
        ReferenceQuery::signerDescription(SignerKind::apple), "Apple-signed but not a platform binary.");
    EXPECT_EQ(ReferenceQuery::signerDescription(SignerKind::unsigned_),
        "No valid signature. Can't run on Apple silicon without being ad-hoc signed first, so rare and "
        "notable.");
    // The other kinds need only have some text; one added to kAllSignerKinds without a description
    // fails here.
    for (SignerKind kind : kAllSignerKinds)
        EXPECT_FALSE(ReferenceQuery::signerDescription(kind).empty());
}

} // namespace
