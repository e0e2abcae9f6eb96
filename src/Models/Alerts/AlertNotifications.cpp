#include "Alerts/AlertNotifications.h"

#include "Items/ItemText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace AlertNotifications {

namespace {

const QString kThreadID = QStringLiteral("quessabrin.alerts");
const QString kNoNotifiedUser = QStringLiteral("\u2014");

// Alert texts come from the capture (a path, a user name, eslogger's own
// complaint) and reach the desktop's notification server as they are shown:
// hidden characters as the visible escapes of the screens, so a bidi
// override cannot turn "/tmp/\u202Egnp.exe" into "/tmp/exe.png" on the
// user's screen. One line each.
QString utf8Text(const std::string& utf8)
{
    return ItemText::line(utf8);
}

Notification single(const MonitorAlert& alert)
{
    Notification n;
    if (alert.kind == MonitorAlert::Kind::monitor) {
        n.title = utf8Text(alert.rule);
        n.subtitle = QStringLiteral("Quessabrin");
    } else {
        n.title = severityWord(alert.severityRaw) + QStringLiteral(": ") + utf8Text(alert.rule);
        QStringList parts{utf8Text(alert.category)};
        if (alert.technique && !alert.technique->empty())
            parts << utf8Text(*alert.technique);
        if (ItemText::fromUtf8(alert.user) != kNoNotifiedUser)
            parts << utf8Text(alert.user);
        n.subtitle = parts.join(QStringLiteral(" \u00b7 "));
    }
    // Cut before it is escaped, so no escape is cut in two.
    n.body = ItemText::visible(prefixCharacters(ItemText::fromUtf8(alert.summary), kBodyLimit));
    n.alertID = QString::fromStdString(alert.id.text());
    return n;
}

Notification summary(std::span<const MonitorAlert> alerts)
{
    const MonitorAlert* worst = &alerts.front();
    for (const auto& alert : alerts) {
        if (alert.severity() > worst->severity())
            worst = &alert;
    }
    Notification n;
    n.title
        = QStringLiteral("%1 new %2 alerts")
              .arg(alerts.size())
              .arg(worst->severityRaw == 4 ? QStringLiteral("critical") : QStringLiteral("high-severity"));
    n.subtitle = QStringLiteral("Quessabrin background monitor");
    QStringList lines;
    for (std::size_t i = 0; i < alerts.size() && i < kSummaryThreshold; ++i)
        lines << QStringLiteral("\u2022 ") + utf8Text(alerts[i].rule);
    n.body = lines.join(u'\n');
    n.alertID = QString::fromStdString(worst->id.text());
    return n;
}

} // namespace

QString severityWord(std::int64_t severityRaw)
{
    switch (severityRaw) {
    case 0:
        return QStringLiteral("Info");
    case 1:
        return QStringLiteral("Low");
    case 2:
        return QStringLiteral("Medium");
    case 4:
        return QStringLiteral("Critical");
    default:
        return QStringLiteral("High");
    }
}

QString prefixCharacters(const QString& text, int count)
{
    if (text.size() <= count) // a character is at least one UTF-16 unit
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        end = finder.toNextBoundary();
        if (end < 0)
            return text;
    }
    return text.left(end);
}

std::vector<Notification> build(std::span<const MonitorAlert> alerts, bool sound)
{
    std::vector<Notification> out;
    if (alerts.size() >= kSummaryThreshold) {
        out.push_back(summary(alerts));
    } else {
        for (const auto& alert : alerts)
            out.push_back(single(alert));
    }
    for (auto& n : out) {
        n.threadID = kThreadID;
        n.sound = sound;
    }
    return out;
}

} // namespace AlertNotifications
