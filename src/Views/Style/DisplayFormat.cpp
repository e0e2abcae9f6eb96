#include "Style/DisplayFormat.h"

#include <QLocale>
#include <QRegularExpression>

#include <chrono>

QString DisplayFormat::integer(std::int64_t value)
{
    return QLocale().toString(static_cast<qlonglong>(value));
}

QDateTime DisplayFormat::localDateTime(TimePoint time)
{
    const auto msecs = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

namespace {

// The locale's long date without the weekday and with abbreviated month
// names: "dddd, MMMM d, yyyy" → "MMM d, yyyy"; "dddd d MMMM yyyy" → "d MMM yyyy".
QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString DisplayFormat::abbreviatedDateTime(TimePoint time)
{
    const QLocale locale;
    const QDateTime local = localDateTime(time);
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}
