/*
 * Pins the exact Markdown of the findings report and its export to a file. The tests build
 * findings at fixed seconds, put sources and time span into a ReportContext, and compare the
 * returned text as a whole or search it for a piece. The date style is passed in as a function, so
 * the tests use one that prints plain seconds and no locale or time zone enters the result. Later
 * tests put pipes, backticks, line breaks, markup and backslashes into the cells and count the
 * pipes that still separate columns. The last one reads the exported file back and compares it
 * with the text from findingsReport.
 */
#include "Export/ExporterFindings.h"
#include "Support/AtomicFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono;

TimePoint at(std::int64_t secondsSinceEpoch)
{
    return TimePoint{seconds{secondsSinceEpoch}};
}

// Deterministic stand-in for the user's medium date style.
std::string fakeDate(TimePoint time)
{
    // Prints whole seconds only, so at(100) becomes T100.
    return fmt::format("T{}", duration_cast<seconds>(time.time_since_epoch()).count());
}

// Technique, user and process are the same for each finding, so expected rows differ only in what
// a test passes in or overwrites.
Finding finding(std::string rule, Severity severity, std::int64_t time, std::string summary = "did something")
{
    Finding f;
    f.rule = std::move(rule);
    f.severity = severity;
    f.time = at(time);
    f.technique = "T1110";
    f.summary = std::move(summary);
    f.user = "wrenfold";
    f.process = "sshd (812)";
    f.eventIDs = {EventID{1}};
    return f;
}

std::vector<CaptureSource> twoSources()
{
    CaptureSource a;
    a.name = "first.json";
    a.eventCount = 12;
    CaptureSource b;
    b.name = "Sample incident.json";
    b.eventCount = 3;
    return {a, b};
}

constexpr std::string_view kSeverityHeader = "| Severity | Count |\n|---|---|\n";
// Starts with a line break because the heading follows the last severity row directly and needs a
// blank line between them.
constexpr std::string_view kTimelineHeader = "\n## Timeline\n\n| Time | Severity | Rule | ATT&CK | User | "
                                             "Process | Summary |\n|---|---|---|---|---|---|---|\n";

TEST(FindingsReport, EmptyReportHasEveryHeader)
{
    const auto sources = twoSources();
    // The times are the first event, the last event and the moment of generation, in that order:
    // they come out as T100, T200 and T5.
    const Exporter::ReportContext context{sources, at(100), at(200), at(5)};
    const std::string want = "# Quessabrin findings report\n\n"
                             "Generated T5\n\n"
                             "Sources: `first.json` (12 events), `Sample incident.json` (3 events)\n\n"
                             "Time span: T100 \u2192 T200\n\n"
        + std::string(kSeverityHeader) + std::string(kTimelineHeader);
    EXPECT_EQ(Exporter::findingsReport({}, context, fakeDate), want);
}

TEST(FindingsReport, NoSourcesAndNoTimeSpan)
{
    const Exporter::ReportContext noEvents{{}, std::nullopt, std::nullopt, at(5)};
    const std::string text = Exporter::findingsReport({}, noEvents, fakeDate);
    // The Sources line stays even with nothing to list, while the time span line goes away
    // entirely.
    EXPECT_NE(text.find("\n\nSources: \n\n| Severity"), std::string::npos) << text;
    EXPECT_EQ(text.find("Time span"), std::string::npos);
    // A span needs both ends; a first time alone prints nothing.
    const Exporter::ReportContext firstOnly{{}, at(1), std::nullopt, at(5)};
    EXPECT_EQ(Exporter::findingsReport({}, firstOnly, fakeDate).find("Time span"), std::string::npos);
}

TEST(FindingsReport, SeverityRowsInFixedOrderOnlyWhenPresent)
{
    const Exporter::ReportContext context{{}, std::nullopt, std::nullopt, at(0)};
    const std::vector<Finding> oneSeverity
        = {finding("A", Severity::high, 1), finding("B", Severity::high, 2)};
    const std::string one = Exporter::findingsReport(oneSeverity, context, fakeDate);
    // Searching on to the Timeline heading proves that no other severity follows, not even with a
    // count of zero.
    EXPECT_NE(one.find(std::string(kSeverityHeader) + "| High | 2 |\n\n## Timeline"), std::string::npos)
        << one;

    const std::vector<Finding> mixed = {finding("A", Severity::info, 1), finding("B", Severity::critical, 2),
        finding("C", Severity::low, 3), finding("D", Severity::critical, 4)};
    const std::string text = Exporter::findingsReport(mixed, context, fakeDate);
    // The rows run from critical down to info whatever the input order: the info finding comes
    // first in the list and last in the table.
    EXPECT_NE(text.find(std::string(kSeverityHeader) + "| Critical | 2 |\n| Low | 1 |\n| Info | 1 |\n\n"),
        std::string::npos)
        << text;
}

TEST(FindingsReport, TimelineIsStableByTime)
{
    const Exporter::ReportContext context{{}, std::nullopt, std::nullopt, at(0)};
    // Late is stored first but must come last. The two findings at 10 keep their input order,
    // although the second has the higher severity.
    std::vector<Finding> findings = {finding("Late", Severity::low, 50),
        finding("TieOne", Severity::medium, 10), finding("TieTwo", Severity::high, 10)};
    // A finding without a technique keeps its column as an empty cell, seen as two blanks between
    // pipes.
    findings[0].technique.reset();
    const std::string text = Exporter::findingsReport(findings, context, fakeDate);
    // Cutting after the header lets the rows be compared exactly, which also shows that nothing
    // follows the table.
    const std::string rows = text.substr(text.find(kTimelineHeader) + kTimelineHeader.size());
    EXPECT_EQ(rows,
        "| T10 | Medium | TieOne | T1110 | wrenfold | sshd (812) | `did something` |\n"
        "| T10 | High | TieTwo | T1110 | wrenfold | sshd (812) | `did something` |\n"
        "| T50 | Low | Late |  | wrenfold | sshd (812) | `did something` |\n");
}

TEST(FindingsReport, EveryCellIsEscaped)
{
    struct Case {
        std::string_view name;
        std::string_view summary;
        std::string_view wantSummary;
    };
    // The summary is written as a code span. A backtick would close the span, so it becomes a
    // single quote, and a pipe needs its backslash even there because a table row is split into
    // cells first. Each line break character turns into one blank, so the pair \r\n leaves two.
    const Case cases[] = {
        {"Pipe", "a | b", "`a \\| b`"},
        {"Backtick", "ran `id`", "`ran 'id'`"},
        {"PipeThenBacktick", "|`", "`\\|'`"},
        {"LineBreaks", "one\ntwo\r\nthree", "`one two  three`"},
    };
    const Exporter::ReportContext context{{}, std::nullopt, std::nullopt, at(0)};
    for (const Case& c : cases) {
        Finding f = finding("Rule", Severity::low, 1, std::string(c.summary));
        // Passes a pointer and a count, so a single finding needs no vector.
        const std::string text = Exporter::findingsReport({&f, 1}, context, fakeDate);
        EXPECT_NE(text.find(" | " + std::string(c.wantSummary) + " |\n"), std::string::npos) << c.name << "\n"
                                                                                             << text;
    }

    Finding hostile = finding("Rule|x", Severity::low, 1);
    hostile.user = "ev|il\nuser";
    hostile.process = "a\rb (1)";
    hostile.technique = "T|1";
    const std::string text = Exporter::findingsReport({&hostile, 1}, context, fakeDate);
    EXPECT_NE(text.find("| T1 | Low | Rule\\|x | T\\|1 | ev\\|il user | a b (1) | `did something` |\n"),
        std::string::npos)
        << text;
    // Every row of the timeline keeps its seven columns: eight unescaped pipes.
    const std::string row = text.substr(text.rfind("| T1 |"));
    int pipes = 0;
    // Looking back one character is enough because the input of this row holds no backslashes of
    // its own.
    for (std::size_t i = 0; i < row.size(); ++i)
        pipes += row[i] == '|' && (i == 0 || row[i - 1] != '\\');
    EXPECT_EQ(pipes, 8);

    // Source names come from outside too and are treated like summaries. The word events stays
    // plural for a count of 1.
    CaptureSource odd;
    odd.name = "we`ird\nname.json";
    odd.eventCount = 1;
    const Exporter::ReportContext withSource{{&odd, 1}, std::nullopt, std::nullopt, at(0)};
    EXPECT_NE(
        Exporter::findingsReport({}, withSource, fakeDate).find("Sources: `we'ird name.json` (1 events)\n\n"),
        std::string::npos);
}

// Capture text in a cell stays text in every renderer: markup, entities and
// escapes are written escaped, and no backslash can free a pipe to end a cell.
struct CellCase {
    std::string_view name;
    std::string_view process;
    std::string_view wantProcessCell;
    std::string_view summary;
    std::string_view wantSummaryCell;
};

// The process cell is plain Markdown, so angle brackets, ampersands and each backslash are escaped
// there. In the summary's code span these show as they are, and only backslashes right before a
// pipe are doubled. So a\|b becomes a\\\|b in both cells: two for the backslash and one more for
// the pipe, while a\b stays unchanged in the summary.
const CellCase kCellCases[] = {
    {"Markup", "<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;", "<b>x</b>",
        "`<b>x</b>`"},
    {"Entity", "a &amp; b", "a &amp;amp; b", "&lt;", "`&lt;`"},
    {"Backslash", R"(C:\x\)", R"(C:\\x\\)", R"(a\b)", R"(`a\b`)"},
    {"BackslashBeforePipe", R"(a\|b)", R"(a\\\|b)", R"(a\|b)", R"(`a\\\|b`)"},
    {"BackslashesBeforePipe", R"(\\|)", R"(\\\\\|)", R"(\\|)", R"(`\\\\\|`)"},
    {"TrailingBackslash", R"(p\)", R"(p\\)", R"(s\)", R"(`s\`)"},
};

class ReportCells : public testing::TestWithParam<CellCase> { };

TEST_P(ReportCells, KeepTheirTextAndTheRowItsColumns)
{
    const CellCase& c = GetParam();
    Finding f = finding("Rule", Severity::low, 1, std::string(c.summary));
    f.process = c.process;
    const Exporter::ReportContext context{{}, std::nullopt, std::nullopt, at(0)};
    const std::string text = Exporter::findingsReport({&f, 1}, context, fakeDate);
    const std::string row = "| T1 | Low | Rule | T1110 | wrenfold | " + std::string(c.wantProcessCell) + " | "
        + std::string(c.wantSummaryCell) + " |\n";
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    // Seven columns: eight pipes not escaped by a backslash, a pair of
    // backslashes being one escaped backslash.
    const std::string line = text.substr(text.rfind("| T1 |"));
    int pipes = 0;
    bool escaped = false;
    for (char ch : line) {
        // The pipe is tested before the flag is updated, so the flag still speaks of the previous
        // character. In \\\| the backslashes set, clear and set it, and the pipe does not count;
        // after only two backslashes it would.
        pipes += ch == '|' && !escaped;
        escaped = ch == '\\' && !escaped;
    }
    EXPECT_EQ(pipes, 8) << line;
}

INSTANTIATE_TEST_SUITE_P(FindingsReport, ReportCells, testing::ValuesIn(kCellCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindingsReport, ExportWritesTheReportAtomically)
{
    // The process id keeps parallel runs apart. The folder must hold nothing but the export, since
    // its entries are counted below.
    const auto dir
        = std::filesystem::temp_directory_path() / ("findings-report-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "es-findings.md").string();
    {
        // The unnamed stream is closed at the end of this statement, so the old content is on disk
        // before the export has to replace it.
        std::ofstream(path) << "old";
    }
    const std::vector<Finding> findings = {finding("A", Severity::high, 1)};
    const Exporter::ReportContext context{{}, std::nullopt, std::nullopt, at(0)};
    // An empty result means success; a failure returns the message as text.
    EXPECT_EQ(Exporter::exportFindings(findings, context, fakeDate, path), std::nullopt);
    std::ifstream in(path);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), Exporter::findingsReport(findings, context, fakeDate));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left behind

    // The folder named missing is never created, so this write has to fail, and the message must
    // name the file.
    const auto failed
        = Exporter::exportFindings(findings, context, fakeDate, (dir / "missing" / "x.md").string());
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("x.md"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
