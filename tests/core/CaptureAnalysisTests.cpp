/*
 * Checks that analysing a list of events gives the same processes, findings and statistics
 * whatever the number of workers, and that user names come from the resolver passed in. Captures
 * are parsed, put in order through EventOrder and passed to Analysis::analyseAll as pointers. The
 * printing helpers turn a result into text so that two results can be compared and their
 * differences read. A second group compares each process's event count with what an EventFilter
 * for that process lists.
 */
#include "Analysis/CaptureAnalysis.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Model/EventFilter.h"
#include "Model/EventList.h"
#include "Sample/SampleIncident.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The sample incident in store order, its accounts named by a resolver of
// its own (the process's shared one is left alone).
struct Sample {
    // The members depend on each other in this order: the parse uses the resolver, and sorted
    // holds pointers to the events. The events must therefore not be changed or moved once sorted
    // is filled.
    UserResolver users{UserResolver::platformLookup()};
    std::vector<ESEvent> events;
    std::vector<const ESEvent*> sorted;

    Sample()
    {
        // The names are entered before the parse, which gets the same resolver.
        for (const SampleIncident::Account& account : SampleIncident::kAccounts)
            users.setUserName(account.uid, std::string(account.name));
        events = ESParser::parse(SampleIncident::generate(), SourceID{1}, EventID{1}, false, users, 2).events;
        sorted = EventOrder::pointers(EventOrder::sortedRun(events));
    }
};

const Sample& sample()
{
    // Loaded once on first use and shared by reference; a copy of the struct would still point at
    // the events of the original.
    static const Sample loaded;
    return loaded;
}

// The empty string padded to a width of twice the depth makes the indent, so depth 2 gives four
// spaces.
void printNode(const ProcessNode& node, int depth, std::string& out)
{
    out += fmt::format("{:{}}{} {} [{}] children={} events={} writes={}\n", "", depth * 2, raw(node.id),
        node.image, node.key.text(), node.childCount, node.eventCount, node.fileWrites);
}

// Prints a process before its children and goes down recursively. Positions are indexes into
// processes, not node ids, and at() throws if the tree names one outside the list.
void printBranch(const CaptureAnalysis& analysis, std::uint32_t position, int depth, std::string& out)
{
    printNode(analysis.processes.at(position), depth, out);
    for (const std::uint32_t child : analysis.processTree.children(position))
        printBranch(analysis, child, depth + 1, out);
}

// Everything but the statistics (compared whole, they have ==) as text, so a
// difference prints where it lies.
std::string printAnalysis(const CaptureAnalysis& analysis)
{
    std::string out = "processes:\n";
    for (const ProcessNode& node : analysis.processes)
        printNode(node, 1, out);
    // The processes are printed twice, first in list order and then along the tree, so a wrong
    // link shows even when the nodes themselves agree.
    out += "roots:\n";
    for (const std::uint32_t root : analysis.processTree.roots)
        printBranch(analysis, root, 1, out);
    out += "keys:\n";
    // Copied into a sorted map so that the lines come out in key order, whatever order the
    // original container iterates in.
    const std::map<ProcessKey, ProcessNodeID> keys(
        analysis.processIDByKey->begin(), analysis.processIDByKey->end());
    for (const auto& [key, id] : keys)
        out += fmt::format("  {} {}\n", key.text(), raw(id));
    out += "findings:\n";
    for (const Finding& finding : analysis.findings) {
        // fmt::join needs values it can format, so the ids are first turned into plain numbers.
        // They keep the order in which the finding holds them.
        std::vector<std::int64_t> ids;
        for (EventID id : finding.eventIDs)
            ids.push_back(raw(id));
        out += fmt::format("  {} {} | {} | {} | {} | [{}]\n", finding.id.text(), finding.rule,
            finding.summary, finding.user, finding.process, fmt::join(ids, ","));
    }
    return out;
}

TEST(CaptureAnalysis, TheSampleGivesOneResultWhateverTheWorkerCount)
{
    const Sample& input = sample();
    const CaptureAnalysis alone = Analysis::analyseAll(input.sorted, 1, input.users);
    // Without these two checks the comparisons below could pass on results that hold nothing.
    ASSERT_FALSE(alone.findings.empty());
    ASSERT_FALSE(alone.processes.empty());
    EXPECT_EQ(alone.stats.total, static_cast<std::int64_t>(input.sorted.size()));
    const std::string want = printAnalysis(alone);
    // The run with one worker is the reference. Both the text and the statistics must match it,
    // since the printed form leaves the statistics out.
    for (unsigned workers : {2u, 3u, 8u}) {
        const CaptureAnalysis shared = Analysis::analyseAll(input.sorted, workers, input.users);
        EXPECT_EQ(printAnalysis(shared), want) << workers;
        EXPECT_EQ(shared.stats, alone.stats) << workers;
    }
}

TEST(CaptureAnalysis, NamesComeFromTheResolverItIsGiven)
{
    const Sample& input = sample();
    UserResolver other(UserResolver::platformLookup());
    // Only the name of the first sample account differs between the two resolvers; the events are
    // the same, already parsed ones. A changed label can then come only from the resolver given to
    // the analysis.
    other.setUserName(SampleIncident::kAccounts[0].uid, std::string("someone-else"));
    const CaptureAnalysis named = Analysis::analyseAll(input.sorted, 2, input.users);
    const CaptureAnalysis renamed = Analysis::analyseAll(input.sorted, 2, other);
    // Looks the user up by key, the uid as text, because the label is the very thing that changes.
    const auto topUser = [](const CaptureAnalysis& analysis, std::string_view key) {
        for (const CountItem& item : analysis.stats.topUsers) {
            if (item.key == key)
                return item.label;
        }
        return std::string("(absent)");
    };
    const std::string uid = std::to_string(SampleIncident::kAccounts[0].uid);
    EXPECT_EQ(topUser(named, uid), SampleIncident::kAccounts[0].name);
    EXPECT_EQ(topUser(renamed, uid), "someone-else");
    const auto users = [](const CaptureAnalysis& analysis) {
        std::string all;
        for (const Finding& finding : analysis.findings)
            all += finding.user + "\n";
        return all;
    };
    EXPECT_NE(users(named).find(SampleIncident::kAccounts[0].name), std::string::npos);
    EXPECT_NE(users(renamed).find("someone-else"), std::string::npos);
}

TEST(CaptureAnalysis, AnEmptyListGivesTheEmptyAnalysis)
{
    const UserResolver users(UserResolver::platformLookup());
    // A worker count of zero must be accepted here along with the empty list.
    const CaptureAnalysis analysis = Analysis::analyseAll({}, 0, users);
    EXPECT_TRUE(analysis.processes.empty());
    EXPECT_TRUE(analysis.processTree.roots.empty());
    // The key map must exist even when it is empty, because the printing helper and the count test
    // dereference it without asking.
    ASSERT_NE(analysis.processIDByKey, nullptr);
    EXPECT_TRUE(analysis.processIDByKey->empty());
    EXPECT_TRUE(analysis.findings.empty());
    EXPECT_EQ(analysis.stats, CaptureStats{});
}

} // namespace

namespace {

// A process's event count is the number of events its "Show Events" filter
// lists, on the sample and on real captures: the events of merged fork
// children, and the exec that started the image, included.
class EventCounts : public testing::TestWithParam<std::string_view> { };

TEST_P(EventCounts, EachProcessCountsWhatItsEventListShows)
{
    std::vector<ESEvent> events;
    UserResolver users{UserResolver::platformLookup()};
    if (GetParam() == "sample") {
        events = ESParser::parse(SampleIncident::generate(), SourceID{1}, EventID{1}, false, users, 2).events;
    } else {
        // The GPL-licensed capture is read where it lies, beside the repository.
        const bool shared = GetParam().starts_with("mullvad");
        const std::string path = shared
            ? std::string(QUESSABRIN_SHARED_CORPUS_DIR) + "/" + std::string(GetParam())
            : std::string(QUESSABRIN_FIXTURES_DIR) + "/real/" + std::string(GetParam());
        std::ifstream in(path, std::ios::binary);
        // A missing shared capture skips the test. A missing fixture does not: its stream yields
        // no text, and the check on empty text fails.
        if (!in && shared)
            GTEST_SKIP() << "no " << path;
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << path;
        events = ESParser::parse(text, SourceID{1}, EventID{1}, false, users, 2).events;
    }
    const auto sorted = EventOrder::pointers(EventOrder::sortedRun(events));
    const CaptureAnalysis analysis = Analysis::analyseAll(sorted, 2, users);
    for (const ProcessNode& node : analysis.processes) {
        // Only the process id is set and the other criteria stay at their defaults, so matches
        // tells which events belong to this process. Each node walks the full list again, which
        // costs processes times events.
        EventFilter filter;
        filter.processID = node.id;
        std::int64_t listed = 0;
        for (const ESEvent* event : sorted)
            listed += filter.matches(*event, *analysis.processIDByKey, users) ? 1 : 0;
        EXPECT_EQ(node.eventCount, listed) << node.image << " " << node.key.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, EventCounts,
    testing::Values("sample", "esl_testdata_exec.json", "esl_testdata_lookup.json", "esl_testdata_opens.json",
        "mullvad_process_rs_v9_v10_v11.ndjson"),
    [](const auto& info) {
        std::string name(info.param);
        // Test names may hold only letters, digits and underscores. This drops underscores too, so
        // esl_testdata_exec.json becomes esltestdataexecjson; new captures must still differ after
        // that.
        name.erase(
            std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }), name.end());
        return name;
    });

} // namespace
