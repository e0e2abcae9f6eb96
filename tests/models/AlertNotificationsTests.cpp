/*
 * Turns small batches of alerts into desktop notifications and compares each text, id and sound
 * setting with what the user should see. The alert() helper builds an alert, a test adjusts the
 * fields it cares about, and AlertNotifications::build takes the batch together with a flag that
 * comes back as the sound setting. Batches of one and three give a notification per alert, while
 * batches of four to six collapse into one summary whose id leads to the worst alert. The
 * parameterised suite at the end sends hidden characters down both paths and also through a
 * monitor alert.
 */
#include "Alerts/AlertNotifications.h"

#include "../support/HiddenCharacters.h"

#include "Items/ItemText.h"
#include "Model/Uuid.h"

#include <gtest/gtest.h>

namespace {

// The severity is stored unchecked, so a test can pass a value outside 0 to 4, such as 9. The
// technique stays unset and the user is an em dash, both of which the subtitle leaves out, so an
// untouched alert shows its category alone. Every call draws a new random id, which lets a
// comparison of alertID tell apart alerts that are otherwise equal.
MonitorAlert alert(std::int64_t severityRaw, std::string rule = "Rule")
{
    MonitorAlert a;
    a.id = randomUuid();
    a.kind = MonitorAlert::Kind::finding;
    a.severityRaw = severityRaw;
    a.rule = std::move(rule);
    a.category = "Credential Access";
    a.summary = "summary";
    a.user = "\u2014";
    return a;
}

QString id(const MonitorAlert& a)
{
    return QString::fromStdString(a.id.text());
}

TEST(AlertNotifications, SingleAlertTexts)
{
    struct Case {
        const char* name;
        MonitorAlert alert;
        const char* title;
        const char* subtitle;
    };
    MonitorAlert plain = alert(3, "Password brute force");
    MonitorAlert full = alert(4, "Password brute force");
    full.technique = "T1110";
    full.user = "root";
    MonitorAlert stopped = alert(3, "Background monitoring stopped");
    stopped.kind = MonitorAlert::Kind::monitor;
    stopped.category = "Monitor";
    // Severities 0 to 4 read Info, Low, Medium, High and Critical, and 9 falls back to High. The
    // monitor alert also has severity 3 and a category, yet its title carries no severity word and
    // its subtitle is the fixed application name.
    const Case cases[] = {
        {"CategoryAlone", plain, "High: Password brute force", "Credential Access"},
        {"TechniqueAndUser", full, "Critical: Password brute force",
            "Credential Access \u00b7 T1110 \u00b7 root"},
        {"OutOfRangeSeverity", alert(9, "X"), "High: X", "Credential Access"},
        {"Info", alert(0, "X"), "Info: X", "Credential Access"},
        {"Low", alert(1, "X"), "Low: X", "Credential Access"},
        {"Medium", alert(2, "X"), "Medium: X", "Credential Access"},
        {"Monitor", stopped, "Background monitoring stopped", "Quessabrin"},
    };
    for (const Case& c : cases) {
        const auto out = AlertNotifications::build(std::vector{c.alert}, true);
        // An assertion that ends the test here keeps out[0] below from being read when the vector
        // is empty.
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(out[0].subtitle, QString::fromUtf8(c.subtitle)) << c.name;
        EXPECT_EQ(out[0].body, QStringLiteral("summary")) << c.name;
        EXPECT_EQ(out[0].alertID, id(c.alert)) << c.name;
        EXPECT_EQ(out[0].threadID, QStringLiteral("quessabrin.alerts")) << c.name;
        EXPECT_TRUE(out[0].sound) << c.name;
    }
}

TEST(AlertNotifications, BodyIsCutAfter240Characters)
{
    MonitorAlert a = alert(3);
    a.summary = std::string(300, 'x');
    EXPECT_EQ(AlertNotifications::build(std::vector{a}, false)[0].body, QString(240, u'x'));

    // A character is what the user sees: a flag or an accented letter made of
    // several code points counts once and is never split.
    std::string flags;
    // With 241 flags the text is one over the limit, so 240 flags of four units remain, 960 units
    // in all. Counting UTF-16 units would keep only 60 flags, and counting code points 120.
    for (int i = 0; i < 241; ++i)
        flags += "\U0001F1EB\U0001F1F7"; // one flag, four UTF-16 units
    a.summary = flags;
    const QString body = AlertNotifications::build(std::vector{a}, false)[0].body;
    EXPECT_EQ(body.size(), 240 * 4);
    EXPECT_EQ(AlertNotifications::prefixCharacters(QStringLiteral("e\u0301e\u0301e\u0301"), 2),
        QStringLiteral("e\u0301e\u0301"));
    EXPECT_EQ(AlertNotifications::prefixCharacters(QStringLiteral("short"), 240), QStringLiteral("short"));
}

TEST(AlertNotifications, SummaryNamesTheCountTheWorstAndTheFirstFourRules)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> severities;
        const char* title;
        std::size_t worst; // index of the alert the click leads to
    };
    // When no alert is critical the title says high-severity, even if all are medium. The first of
    // equally severe alerts wins: in {3, 4, 4, 1, 0, 4} that is index 1. In {2, 9, 3, 2} the 9
    // ranks as 3, so it ties with index 2 and wins by coming first.
    const Case cases[] = {
        {"CriticalAmongFive", {2, 3, 3, 4, 1}, "5 new critical alerts", 3},
        {"AllMedium", {2, 2, 2, 2}, "4 new high-severity alerts", 0},
        {"TiesKeepTheFirst", {3, 4, 4, 1, 0, 4}, "6 new critical alerts", 1},
        {"OutOfRangeCountsAsHigh", {2, 9, 3, 2}, "4 new high-severity alerts", 1},
    };
    for (const Case& c : cases) {
        std::vector<MonitorAlert> alerts;
        // Rules are numbered in batch order, and the body lists them in that order rather than by
        // severity. With five alerts "rule 4" is left out and nothing marks the omission.
        for (std::size_t i = 0; i < c.severities.size(); ++i)
            alerts.push_back(alert(c.severities[i], "rule " + std::to_string(i)));
        const auto out = AlertNotifications::build(alerts, false);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(out[0].subtitle, QStringLiteral("Quessabrin background monitor")) << c.name;
        EXPECT_EQ(out[0].body, QStringLiteral("\u2022 rule 0\n\u2022 rule 1\n\u2022 rule 2\n\u2022 rule 3"))
            << c.name;
        EXPECT_EQ(out[0].alertID, id(alerts[c.worst])) << c.name;
        EXPECT_FALSE(out[0].sound) << c.name;
    }
    EXPECT_TRUE(AlertNotifications::build({}, true).empty());
    // Three alerts are still shown one by one, so the summary begins at four.
    EXPECT_EQ(AlertNotifications::build(std::vector{alert(3), alert(3), alert(3)}, true).size(), 3u);
}

// Alert texts come from the capture and reach the desktop as the screens
// show them: a character that hides or reorders text is its visible escape
// in the title, the subtitle and the body, wherever it stands, and never
// raw on the bus.
class AlertNotificationsHidden : public ::testing::TestWithParam<HiddenCharacter> { };

TEST_P(AlertNotificationsHidden, ShowsAsItsEscape)
{
    const HiddenCharacter& c = GetParam();
    const std::string hidden = c.utf8;
    // Not QString::fromUtf8, which drops a leading byte-order mark.
    const QString raw = ItemText::fromUtf8(c.utf8);
    // QString::contains is true for an empty needle, so an empty raw would make clean() reject
    // every text.
    ASSERT_FALSE(raw.isEmpty());
    const QString escape = QString::fromUtf8(c.escape);
    const auto clean = [&](const QString& text) { return !text.contains(raw); };

    // Leading too: a converter that drops an opening byte-order mark must not lose it.
    MonitorAlert a = alert(3, hidden + "Rule" + hidden);
    a.category = hidden + "Category";
    a.technique = "T1" + hidden;
    a.user = hidden + "root";
    a.summary = hidden + "exec of /tmp/" + hidden + "gnp.exe";
    const auto single = AlertNotifications::build(std::vector{a}, false);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].title, QStringLiteral("High: ") + escape + QStringLiteral("Rule") + escape);
    EXPECT_EQ(single[0].subtitle,
        escape + QStringLiteral("Category \u00b7 T1") + escape + QStringLiteral(" \u00b7 ") + escape
            + QStringLiteral("root"));
    EXPECT_EQ(single[0].body, escape + QStringLiteral("exec of /tmp/") + escape + QStringLiteral("gnp.exe"));

    MonitorAlert stopped = a;
    stopped.kind = MonitorAlert::Kind::monitor;
    const auto monitor = AlertNotifications::build(std::vector{stopped}, false);
    EXPECT_EQ(monitor[0].title, escape + QStringLiteral("Rule") + escape);
    EXPECT_TRUE(clean(monitor[0].body));

    // Four copies are the smallest batch that takes the summary path.
    const auto summary = AlertNotifications::build(std::vector{a, a, a, a}, false);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_TRUE(clean(summary[0].title) && clean(summary[0].subtitle));
    // The summary's own line breaks stay; the rules' characters do not.
    EXPECT_EQ(summary[0].body.split(u'\n').size(), 4);
    EXPECT_TRUE(
        summary[0].body.startsWith(QStringLiteral("\u2022 ") + escape + QStringLiteral("Rule") + escape));
    // The bullets are separated by real line feeds, so clean() cannot hold when the hidden
    // character is a line feed. The count of four lines above covers that case, since an unescaped
    // one would add lines.
    if (hidden != "\n") {
        EXPECT_TRUE(clean(summary[0].body));
    }
}

INSTANTIATE_TEST_SUITE_P(AlertNotifications, AlertNotificationsHidden,
    ::testing::ValuesIn(hiddenCharactersAnd({kHiddenLineFeed, kHiddenByteOrderMark})),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
