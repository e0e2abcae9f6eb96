// End-to-end check of the sample incident: read it back with the capture reader,
// run the detection pass over it and compare with the findings the story is
// built to raise (SampleFindingsTable.inc).

#include "Analysis/Detections.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Sample/SampleIncident.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

#include "SampleFindingsTable.inc"

// The table writes severities as words, so a finding's severity is turned into the same word
// before the two are compared. With no default label, a compiler can warn about an enumerator that
// has no case.
std::string_view severityName(Severity severity)
{
    switch (severity) {
    case Severity::info:
        return "info";
    case Severity::low:
        return "low";
    case Severity::medium:
        return "medium";
    case Severity::high:
        return "high";
    case Severity::critical:
        return "critical";
    }
    return "?";
}

// The pointers in byID lead into events, so events must not grow or shrink once the map is filled.
// A copied Analysed would still point into the vector of its source.
struct Analysed {
    std::vector<ESEvent> events;
    std::vector<Finding> findings;
    std::map<std::int64_t, const ESEvent*> byID;
};

const Analysed& analysed()
{
    // Built on the first call and kept until the program ends, so the tests share one parse and
    // one detection pass. A parse issue is reported in whichever test calls first.
    static const Analysed result = [] {
        Analysed a;
        const std::string capture = SampleIncident::generate();
        auto parsed = ESParser::parse(capture, SourceID{1}, EventID{1}, false, UserResolver::shared(), 2);
        EXPECT_TRUE(parsed.issues.empty());
        // The events reach their final vector before any address is taken. Returning the result
        // moves that vector at most, and a moved vector keeps its elements where they are.
        a.events = std::move(parsed.events);
        std::vector<const ESEvent*> list;
        for (const ESEvent& e : a.events) {
            list.push_back(&e);
            a.byID[raw(e.id)] = &e;
        }
        a.findings = Detections::run(list, UserResolver::shared());
        return a;
    }();
    return result;
}

class SampleFindings : public ::testing::TestWithParam<SampleFindingRow> { };

TEST_P(SampleFindings, StoryStepRaisesFinding)
{
    const SampleFindingRow& row = GetParam();
    std::set<std::string_view> severities;
    for (const Finding& f : analysed().findings) {
        if (f.rule != row.rule)
            continue;
        // A finding can name several events, and one of the row's type is enough. The severities
        // form a set because one rule may be raised more than once.
        for (const auto id : f.eventIDs) {
            const auto it = analysed().byID.find(raw(id));
            if (it != analysed().byID.end() && it->second->type == row.eventType)
                severities.insert(severityName(f.severity));
        }
    }
    ASSERT_FALSE(severities.empty()) << "act " << row.act << ": " << row.step << " raised no \"" << row.rule
                                     << "\" on a " << row.eventType << " event";
    // A row without a severity asks only that the rule be raised on that event type.
    if (!row.severity.empty()) {
        EXPECT_TRUE(severities.contains(row.severity)) << "act " << row.act << ": " << row.rule;
    }
}

// Test names must be unique within a suite; the index keeps rows of the same act apart.
INSTANTIATE_TEST_SUITE_P(Sample, SampleFindings, ::testing::ValuesIn(kSampleFindings), [](const auto& info) {
    return "Act" + std::to_string(info.param.act) + "_" + std::to_string(info.index);
});

// Each finding is a row of a catalogue: an event-check rule (its title, with
// the part the event fills in) or a command rule, with that row's tactic.
TEST(SampleFindings, EveryTitleIsACatalogueRow)
{
    for (const Finding& f : analysed().findings) {
        std::vector<std::string_view> tactics;
        for (const Detections::FindingRule& rule : Detections::findingRules()) {
            if (Detections::isTitleOf(rule, f.rule))
                tactics.push_back(rule.category);
        }
        for (const Detections::CommandRule& rule : Detections::commandRules()) {
            if (rule.title == f.rule)
                tactics.push_back(rule.category);
        }
        // No match means the title is in neither catalogue, two that it is ambiguous. Stopping
        // here also guards front() below.
        ASSERT_EQ(tactics.size(), 1u) << '"' << f.rule << "\" is not exactly one catalogue row";
        EXPECT_EQ(tactics.front(), f.category) << f.rule;
    }
}

TEST(SampleFindings, TitlePatternsNeedTheirFilledPart)
{
    const Detections::FindingRule& from = Detections::findingRule(Detections::RuleID::executionFrom);
    EXPECT_TRUE(Detections::isTitleOf(from, "Execution from /tmp"));
    EXPECT_FALSE(Detections::isTitleOf(from, "Execution from "));
    EXPECT_FALSE(Detections::isTitleOf(from, "Execution of /tmp"));
    // A title with nothing to fill in has to match as a whole, so extra words make it fail.
    const Detections::FindingRule& sudo = Detections::findingRule(Detections::RuleID::sudo);
    EXPECT_TRUE(Detections::isTitleOf(sudo, "sudo"));
    EXPECT_FALSE(Detections::isTitleOf(sudo, "sudo rejected"));
}

TEST(SampleFindings, RulesTheStoryAvoids)
{
    for (const std::string_view rule : kSampleAbsentFindings) {
        for (const Finding& f : analysed().findings)
            EXPECT_NE(f.rule, rule);
    }
}

} // namespace
