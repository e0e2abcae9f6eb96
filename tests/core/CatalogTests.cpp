/*
 * Checks the shared event type catalog against values fixed here: rows are found by name and by
 * notify number, then compared on numbers, category, order, summary text and display title. The
 * preset tests take the names each preset lists and look them up in the same catalog, so a renamed
 * or dropped row fails there too. Table sizes, positions and per-category counts are written out,
 * so adding or moving a row means updating several tests together.
 */
#include "ES/ESCatalog.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Hands out the shared instance by reference, so row pointers from separate calls can be compared
// for identity.
const ESCatalog& catalog()
{
    return ESCatalog::shared();
}

struct LookupCase {
    std::string_view name;
    std::int64_t notify;
    // Has to be optional because 0 is a real number here: exec has auth number 0, while fork has
    // none.
    std::optional<std::int64_t> auth;
    ESCategory category;
};

constexpr LookupCase kLookups[] = {
    {"exec", 9, 0, ESCategory::process},
    {"fork", 11, std::nullopt, ESCategory::process},
    {"proc_suspend_resume", 93, 92, ESCategory::process},
    {"cs_invalidated", 94, std::nullopt, ESCategory::security},
    {"pty_close", 84, std::nullopt, ESCategory::process},
    {"open", 10, 1, ESCategory::file},
    {"file_provider_update", 37, 36, ESCategory::file},
    {"mprotect", 21, 4, ESCategory::memory},
    {"authorization_judgement", 130, std::nullopt, ESCategory::auth},
    {"od_attribute_set", 140, std::nullopt, ESCategory::account},
    {"tcc_modify", 147, std::nullopt, ESCategory::security},
    {"iokit_open", 24, 91, ESCategory::system},
    {"xpc_connect", 145, 157, ESCategory::ipc},
    {"bootstrap_look_up", 161, 160, ESCategory::ipc},
};

class CatalogLookup : public ::testing::TestWithParam<LookupCase> { };

// The pointer comparison demands that both lookups lead to the same row, not merely to equal ones.
TEST_P(CatalogLookup, FindsTheRowByNameAndByNotifyNumber)
{
    const LookupCase& want = GetParam();
    const ESEventType* row = catalog().find(want.name);
    // Stops the test here on a miss, since the lines below dereference the row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->notifyNumber, want.notify);
    EXPECT_EQ(row->authNumber, want.auth);
    EXPECT_EQ(row->category, want.category);
    EXPECT_EQ(catalog().findNotify(want.notify), row);
    EXPECT_EQ(row->id(), want.name);
}

// gtest accepts only letters, digits and underscores in these names, which the row names satisfy.
INSTANTIATE_TEST_SUITE_P(Rows, CatalogLookup, ::testing::ValuesIn(kLookups),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Catalog, HoldsTheKnownTypesInTableOrder)
{
    const auto& types = catalog().types;
    // Fatal, because fixed positions up to 13 are read below.
    ASSERT_EQ(types.size(), 106u);
    EXPECT_EQ(types.front().name, "exec");
    EXPECT_EQ(types[11].name, "proc_suspend_resume");
    EXPECT_EQ(types[12].name, "cs_invalidated");
    EXPECT_EQ(types[13].name, "setuid");
    EXPECT_EQ(types.back().name, "bootstrap_look_up");
    // Both indexes must have as many entries as the table has rows.
    EXPECT_EQ(catalog().byName.size(), 106u);
    EXPECT_EQ(catalog().byNotifyNumber.size(), 106u);

    // The counts add up to the table size: 22 + 33 + 2 + 15 + 13 + 9 + 7 + 5 = 106. A new row
    // therefore changes the total and one of these.
    const std::pair<ESCategory, std::size_t> counts[] = {
        {ESCategory::process, 22},
        {ESCategory::file, 33},
        {ESCategory::memory, 2},
        {ESCategory::auth, 15},
        {ESCategory::account, 13},
        {ESCategory::security, 9},
        {ESCategory::system, 7},
        {ESCategory::ipc, 5},
    };
    for (auto [category, count] : counts)
        EXPECT_EQ(catalog().typesIn(category).size(), count) << rawValue(category);

    for (const ESEventType& type : types) {
        EXPECT_TRUE(type.summary.ends_with(".")) << type.name;
        EXPECT_FALSE(type.summary.empty()) << type.name;
    }
}

// The first security entry is cs_invalidated, and mmap comes before mprotect.
TEST(Catalog, CategoryListsFollowTableOrder)
{
    const auto security = catalog().typesIn(ESCategory::security);
    EXPECT_EQ(security.front().name, "cs_invalidated");
    const auto memory = catalog().typesIn(ESCategory::memory);
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory[0].name, "mmap");
    EXPECT_EQ(memory[1].name, "mprotect");
}

TEST(Catalog, AuthorisationNumbersAloneFindNothing)
{
    EXPECT_EQ(catalog().findNotify(0), nullptr); // exec's auth number
    // 157 is the auth number of xpc_connect, whose notify number is 145.
    EXPECT_EQ(catalog().findNotify(157), nullptr);
    EXPECT_EQ(catalog().find("no_such_type"), nullptr);
}

TEST(Catalog, Summaries)
{
    EXPECT_EQ(catalog().summary("exec"),
        "A process replaced its image with a new executable (execve / posix_spawn).");
    EXPECT_EQ(catalog().summary("tcc_modify"), "A privacy (TCC) permission was granted, changed or revoked.");
    // An unknown name yields this fixed sentence instead of a failure.
    EXPECT_EQ(catalog().summary("nope"), "Event type not in this build's catalog.");
}

// Parsing is case-sensitive: "Process" with a capital gives no category.
TEST(Catalog, CategoriesRoundTripThroughRawValues)
{
    for (ESCategory category : kAllCategories)
        EXPECT_EQ(categoryFromRaw(rawValue(category)), category);
    EXPECT_EQ(categoryFromRaw("Process"), std::nullopt);
    EXPECT_EQ(categoryFromRaw(""), std::nullopt);
}

struct TitleCase {
    std::string_view name;
    std::string_view title;
};

// Underscores separate pieces and empty pieces vanish, so "a__b" becomes "A B". Some pieces have a
// fixed spelling, such as "xp" to "XProtect" and "setuid" left in lower case; others get a capital
// first letter.
constexpr TitleCase kTitles[] = {
    {"exec", "Exec"}, {"get_task_read", "Get Task Read"}, {"lw_session_login", "Loginwindow Session Login"},
    {"xp_malware_detected", "XProtect Malware Detected"}, {"cs_invalidated", "Code signature Invalidated"},
    {"setuid", "setuid"}, {"od_group_add", "OD Group Add"}, {"btm_launch_item_add", "BTM Launch Item Add"},
    {"uipc_bind", "UIPC Bind"}, {"iokit_open", "IOKit Open"}, {"pty_grant", "PTY Grant"},
    {"openssh_login", "OpenSSH Login"}, {"tcc_modify", "TCC Modify"}, {"a__b", "A B"},
    {"_leading_and_trailing_", "Leading And Trailing"}, {"", ""}, {"OD", "OD"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"}, // été → Été
    {"\xC3\x9F"
     "x",
        "SSx"}, // ß upper-cases to two letters
};

class Title : public ::testing::TestWithParam<TitleCase> { };

TEST_P(Title, MapsPiecesToDisplayWords)
{
    EXPECT_EQ(typeTitle(GetParam().name), GetParam().title);
}

// No name generator is given, so cases are numbered; an empty or non-ASCII name would be refused
// by gtest.
INSTANTIATE_TEST_SUITE_P(Names, Title, ::testing::ValuesIn(kTitles));

TEST(Catalog, RowTitlesAreComputed)
{
    EXPECT_EQ(catalog().find("get_task_read")->title(), "Get Task Read");
}

TEST(Preset, SizesAndMembers)
{
    const std::pair<ESPreset, std::size_t> sizes[] = {
        {ESPreset::essentials, 39},
        {ESPreset::processes, 8},
        {ESPreset::fileChanges, 18},
        {ESPreset::access, 24},
        {ESPreset::verbose, 81},
    };
    for (auto [preset, size] : sizes) {
        auto events = presetEvents(preset);
        EXPECT_EQ(events.size(), size) << rawValue(preset);
        // A set drops repeats, so a smaller size than expected reveals a name listed twice.
        std::set<std::string_view> distinct(events.begin(), events.end());
        EXPECT_EQ(distinct.size(), size) << rawValue(preset) << " repeats a name";
        for (std::string_view name : events)
            EXPECT_NE(catalog().find(name), nullptr) << name;
    }
}

TEST(Preset, VerboseBeginsWithTheEssentials)
{
    auto essentials = presetEvents(ESPreset::essentials);
    auto verbose = presetEvents(ESPreset::verbose);
    // Needed before std::equal, which reads as many verbose entries as there are essentials.
    ASSERT_GE(verbose.size(), essentials.size());
    EXPECT_TRUE(std::equal(essentials.begin(), essentials.end(), verbose.begin()));
    // With 39 essentials at positions 0 to 38, this is the first entry that verbose adds.
    EXPECT_EQ(verbose[39], "open");
    EXPECT_EQ(verbose.back(), "pty_close");
}

// The raw value is the display title, so the enumerator's own name, "verbose", does not parse.
TEST(Preset, RawValuesAreTitles)
{
    EXPECT_EQ(rawValue(ESPreset::essentials), "Security essentials");
    EXPECT_EQ(rawValue(ESPreset::access), "Logins & privilege");
    for (ESPreset preset : kAllPresets)
        EXPECT_EQ(presetFromRaw(rawValue(preset)), preset);
    EXPECT_EQ(presetFromRaw("verbose"), std::nullopt);
}

} // namespace
