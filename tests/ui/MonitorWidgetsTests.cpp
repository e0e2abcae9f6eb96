/*
 * Checks what the live monitor's widgets say and show: the tray symbol, the status line, the alert
 * texts, the glyphs and the row times. Nearly every test calls a function of MonitorText and
 * compares the result with a literal string, so a change of wording must be made in both places.
 * Tables of cases feed the parameterised suites. The tests for the status, the running line and
 * the row time set the default QLocale before they call, because their expected strings hold that
 * locale's separators or clock format.
 */
#include "Components/MonitorWidgets.h"
#include "MonitorFixtures.h"
#include "UiTestSupport.h"

#include <QLocale>
#include <QTimeZone>

#include <array>
#include <string_view>

namespace {

using Kind = LiveMonitor::State::Kind;

// ---- Tray symbol ----

struct SymbolCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as googletest demands.
    std::string_view name;
    int unacknowledged;
    Kind state;
    const char* want;
};

// The first four rows pair a count above zero with each state and expect one symbol throughout.
// The last four repeat the states with a count of zero, where the state decides; idle and starting
// then share the plain shield.
const SymbolCase kSymbols[] = {
    {"new_alert_while_idle", 1, Kind::idle, "exclamationmark.shield.fill"},
    {"new_alert_while_running", 3, Kind::running, "exclamationmark.shield.fill"},
    {"new_alert_while_failed", 1, Kind::failed, "exclamationmark.shield.fill"},
    {"new_alert_while_starting", 1, Kind::starting, "exclamationmark.shield.fill"},
    {"running", 0, Kind::running, "checkmark.shield.fill"},
    {"failed", 0, Kind::failed, "xmark.shield"},
    {"idle", 0, Kind::idle, "shield"},
    {"starting", 0, Kind::starting, "shield"},
};

class MenuBarSymbol : public ::testing::TestWithParam<SymbolCase> { };

TEST_P(MenuBarSymbol, NewAlertsWinOverEveryState)
{
    const SymbolCase& c = GetParam();
    EXPECT_EQ(MonitorText::menuBarSymbol(c.unacknowledged, c.state).toStdString(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, MenuBarSymbol, ::testing::ValuesIn(kSymbols),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Threshold ----

TEST(MonitorText, ThresholdReadsCriticalOnlyForCritical)
{
    // A threshold below high reads the same as high: info, low and medium all give "Alerts:
    // High+".
    const std::array<std::pair<Severity, const char*>, 5> cases = {{
        {Severity::info, "Alerts: High+"},
        {Severity::low, "Alerts: High+"},
        {Severity::medium, "Alerts: High+"},
        {Severity::high, "Alerts: High+"},
        {Severity::critical, "Alerts: Critical"},
    }};
    for (const auto& [severity, want] : cases)
        EXPECT_EQ(MonitorText::thresholdText(severity).toStdString(), want) << label(severity);
}

// ---- Status line ----

struct StatusCase {
    std::string_view name;
    LiveMonitor::State state;
    // Whether a start time is handed to statusText; false passes an empty optional.
    bool started;
    std::int64_t total;
    const char* want;
    Palette::Tint dot;
};

// The running state without a start time drops the "since" part but keeps the count. The failed
// case passes a start time and a total of 3, and neither may appear: the message stands alone,
// with its markup left as plain characters.
const StatusCase kStatuses[] = {
    {"idle", LiveMonitor::State::idle(), false, 0, "Not monitoring", Palette::Tint::secondary()},
    {"starting", LiveMonitor::State::starting(), false, 0, "Starting eslogger (administrator password)\u2026",
        Palette::Tint::of(Palette::Named::yellow)},
    {"running_since", LiveMonitor::State::running(), true, 12345,
        "Monitoring since 2:05 PM \u00b7 12,345 events", Palette::Tint::of(Palette::Named::green)},
    {"running_without_start", LiveMonitor::State::running(), false, 7, "Monitoring \u00b7 7 events",
        Palette::Tint::of(Palette::Named::green)},
    {"failed_message_unchanged", LiveMonitor::State::failed(QStringLiteral("eslogger exited: <b>no</b>")),
        true, 3, "eslogger exited: <b>no</b>", Palette::Tint::of(Palette::Named::red)},
};

// Joins the UiTest fixture with WithParamInterface, because TestWithParam would bring in a second
// ::testing::Test base.
class StatusText : public UiTest, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(StatusText, ByState)
{
    const StatusCase& c = GetParam();
    // The expected strings need this locale: 12345 is grouped as "12,345" and 14:05 reads "2:05
    // PM".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The nine seconds must not show: 14:05:09 UTC is expected as "2:05 PM".
    const QDateTime start(QDate(2026, 9, 27), QTime(14, 5, 9), QTimeZone::utc());
    const auto started = c.started ? std::optional(start) : std::nullopt;
    EXPECT_EQ(MonitorText::statusText(c.state, started, c.total).toStdString(), c.want);
    // A tint becomes a colour only against a palette, so both sides are resolved in the light one
    // and in the dark one.
    for (const QPalette& palette : {lightTestPalette(), darkTestPalette()})
        EXPECT_EQ(MonitorText::statusTint(c.state.kind).resolve(palette), c.dot.resolve(palette));
}

INSTANTIATE_TEST_SUITE_P(Table, StatusText, ::testing::ValuesIn(kStatuses),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusLine, ALongMessageIsCutToTwoWholeLines)
{
    const QFont font;
    // The metrics come from the same font that twoLines is given, so both measure a line alike.
    const QFontMetrics metrics(font);
    const QString refused = QStringLiteral(
        "eslogger was refused: Quessabrin needs Full Disk Access. Grant it in System Settings \u203A "
        "Privacy & Security \u203A Full Disk Access (see ES Setup), then start again.");
    // The message is too long for two lines at each of these widths, so each one must end in a
    // cut.
    for (const int width : {180, 260, 360}) {
        const QStringList lines = MonitorStatusLine::twoLines(refused, font, width).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << width;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // The first line is an unchanged beginning of the message; only the second may be
        // shortened, and it says so with an ellipsis.
        EXPECT_TRUE(refused.startsWith(lines[0])) << width;
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << width;
    }
    // What fits is left alone.
    EXPECT_EQ(MonitorStatusLine::twoLines(QStringLiteral("Not monitoring"), font, 180),
        QStringLiteral("Not monitoring"));
    const QString twoWords = QStringLiteral("Monitoring since");
    // Wide enough for the first word and its space but not for "since", so the break falls at the
    // space, which the newline replaces. Both words fit on two lines, and no ellipsis may appear.
    const int narrow = metrics.horizontalAdvance(QStringLiteral("Monitoring ")) + 2;
    EXPECT_EQ(MonitorStatusLine::twoLines(twoWords, font, narrow), QStringLiteral("Monitoring\nsince"));
}

// ---- Running line, counts, explanation ----

struct RunningCase {
    std::string_view name;
    QLocale::Language language;
    std::int64_t types;
    double rate;
    std::int64_t findings;
    const char* want;
};

// The rate keeps exactly one fraction digit: 12.0 stays "12.0" and 0.26 rounds to "0.3". In German
// only the separator changes, to "3,3"; the words stay English.
const RunningCase kRunning[] = {
    {"english", QLocale::English, 12, 3.3, 4,
        "12 event types \u00b7 3.3 events/s \u00b7 4 findings in the rolling buffer"},
    {"whole_rate_has_a_fraction_digit", QLocale::English, 12, 12.0, 0,
        "12 event types \u00b7 12.0 events/s \u00b7 0 findings in the rolling buffer"},
    {"rounded_to_one_digit", QLocale::English, 1, 0.26, 1,
        "1 event types \u00b7 0.3 events/s \u00b7 1 findings in the rolling buffer"},
    {"german_separator", QLocale::German, 12, 3.3, 4,
        "12 event types \u00b7 3,3 events/s \u00b7 4 findings in the rolling buffer"},
};

class RunningLine : public UiTest, public ::testing::WithParamInterface<RunningCase> { };

TEST_P(RunningLine, OneFractionDigitInTheLocale)
{
    const RunningCase& c = GetParam();
    // Must come before the call, since runningLine is given no locale and the expected separator
    // depends on the default.
    QLocale::setDefault(QLocale(c.language));
    EXPECT_EQ(MonitorText::runningLine(c.types, c.rate, c.findings).toStdString(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, RunningLine, ::testing::ValuesIn(kRunning),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorText, CountAndExplanation)
{
    EXPECT_EQ(MonitorText::countText(12, 3), QStringLiteral("12 total \u00b7 3 new"));
    EXPECT_EQ(MonitorText::countText(0, 0), QStringLiteral("0 total \u00b7 0 new"));
    // Only the two ends are compared, so the wording between them can change freely. The number
    // passed in must come back grouped, 20000 as "20,000".
    const QString explanation = MonitorText::monitorExplanation(20000);
    EXPECT_TRUE(explanation.startsWith(QStringLiteral("Monitoring runs Apple's eslogger through")));
    EXPECT_TRUE(explanation.endsWith(QStringLiteral("over the most recent 20,000 events.")));
}

// ---- Copy texts ----

TEST(MonitorText, CopySummaryListsTheChosenAlertsInListOrder)
{
    std::vector<MonitorAlert> alerts = fixtureAlerts(4);
    alerts[1].severityRaw = 7; // out of range reads as High
    alerts[2].severityRaw = 0;
    alerts[2].summary = "line";
    // Asked in another order than the list's.
    const std::unordered_set<Uuid> ids = {alerts[2].id, alerts[1].id};
    // Alerts 0 and 3 were not asked for and are left out. Alert 1 comes before alert 2 although
    // the set was filled the other way round, and one newline parts the lines with none at the
    // end.
    EXPECT_EQ(MonitorText::copySummaryText(alerts, ids).toStdString(),
        "High \u00b7 Log or history removed \u00b7 " + alerts[1].summary
            + "\nInfo \u00b7 Security tool terminated \u00b7 line");
    // An id that no alert has and an empty set both give an empty string.
    EXPECT_EQ(MonitorText::copySummaryText(alerts, {Uuid{9, 9}}), QString());
    EXPECT_EQ(MonitorText::copySummaryText(alerts, {}), QString());
}

TEST(MonitorText, SeverityTitleFromTheStoredValue)
{
    // The stored values 0 to 4 have titles of their own. Those just outside, -1 and 5, fall back
    // to High, as 7 does.
    const std::array<std::pair<std::int64_t, const char*>, 8> cases = {{{0, "Info"}, {1, "Low"},
        {2, "Medium"}, {3, "High"}, {4, "Critical"}, {5, "High"}, {7, "High"}, {-1, "High"}}};
    for (const auto& [raw, want] : cases)
        EXPECT_EQ(MonitorText::severityTitle(raw).toStdString(), want) << raw;
}

TEST(MonitorText, EvidenceHeadingAndCopy)
{
    EXPECT_EQ(MonitorText::evidenceHeading(1), QStringLiteral("Evidence (1 event)"));
    EXPECT_EQ(MonitorText::evidenceHeading(3), QStringLiteral("Evidence (3 events)"));
    EXPECT_EQ(MonitorText::evidenceCopyText({"only"}), QStringLiteral("only"));
    // A blank line parts the entries; a single entry gets no separator.
    EXPECT_EQ(MonitorText::evidenceCopyText({"first", "second"}), QStringLiteral("first\n\nsecond"));
}

// ---- Panel rows and glyphs ----

TEST(MonitorText, PanelListsTheFirstSix)
{
    // The counts lie on both sides of the limit: 5 is shown whole, 6 just fits, 7 loses one, and 0
    // gives an empty list.
    for (const int count : {0, 5, 6, 7, 20}) {
        const std::vector<MonitorAlert> alerts = fixtureAlerts(count);
        const auto shown = MonitorText::panelAlerts(alerts);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(std::min(count, 6))) << count;
        if (!shown.empty()) {
            EXPECT_EQ(shown.front().id, alerts.front().id);
            // Compares the last row shown with the alert at the same position, so for 20 alerts
            // the sixth row must be alerts[5] and not one from the end of the list.
            EXPECT_EQ(shown.back().id, alerts[shown.size() - 1].id);
        }
    }
}

TEST(MonitorText, AMonitorAlertKeepsItsSymbolWhateverItsSeverity)
{
    MonitorAlert alert = fixtureAlert(0);
    alert.kind = MonitorAlert::Kind::monitor;
    // Severity 4 would give a finding the flame, as the second half of this test shows, so the
    // bolt here can come only from the kind.
    alert.severityRaw = 4;
    const auto glyph = MonitorText::alertGlyph(alert);
    EXPECT_EQ(glyph.symbol, QStringLiteral("bolt.horizontal.circle"));
    EXPECT_EQ(glyph.tint, Palette::Tint::secondary());

    alert.kind = MonitorAlert::Kind::finding;
    EXPECT_EQ(MonitorText::alertGlyph(alert).symbol, QStringLiteral("flame.fill"));
    alert.severityRaw = 9; // reads as high
    EXPECT_EQ(MonitorText::alertGlyph(alert).symbol, QStringLiteral("exclamationmark.triangle.fill"));
}

class RowTime : public UiTest { };

TEST_F(RowTime, CompactShowsTheTimeAloneFullAddsMonthAndDay)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const MonitorAlert alert = fixtureAlert(0); // raised 2026-09-27 14:00:02 UTC
    // The second argument asks for the compact form. Both forms leave out the seconds.
    EXPECT_EQ(MonitorText::rowTime(alert.raisedAt, true), QStringLiteral("2:00 PM"));
    EXPECT_EQ(MonitorText::rowTime(alert.raisedAt, false), QStringLiteral("Sep 27, 2:00 PM"));
}

} // namespace
