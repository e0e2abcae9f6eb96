#include "Items/ItemText.h"

#include "Support/ByteCount.h"

#include <QLocale>

#include <chrono>

namespace ItemText {

namespace {

// Removes a field ("dddd", the weekday, or "t", the zone) and the separator
// that follows it, or the one before it when it ends the pattern.
QString withoutField(QString pattern, QLatin1String field)
{
    const int start = pattern.indexOf(field);
    if (start < 0)
        return pattern;
    int end = start + static_cast<int>(field.size());
    int cutStart = start;
    int cutEnd = end;
    auto isSeparator
        = [](QChar c) { return c == u',' || c == u' ' || c == QChar(0x202f) || c == QChar(0x00a0); };
    while (cutEnd < pattern.size() && isSeparator(pattern[cutEnd]))
        ++cutEnd;
    if (cutEnd == pattern.size()) {
        cutEnd = end;
        while (cutStart > 0 && isSeparator(pattern[cutStart - 1]))
            --cutStart;
    }
    pattern.remove(cutStart, cutEnd - cutStart);
    return pattern;
}

} // namespace

QString fileSize(std::int64_t bytes)
{
    return fromUtf8(ByteCount::fileSize(bytes, QLocale().decimalPoint().toStdString()));
}

QString abbreviatedDatePattern(const QLocale& locale)
{
    QString pattern = withoutField(locale.dateFormat(QLocale::LongFormat), QLatin1String("dddd"));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

QString monthDayPattern(const QLocale& locale)
{
    QString pattern = abbreviatedDatePattern(locale);
    for (const char* year : {"yyyy", "yy"})
        pattern = withoutField(pattern, QLatin1String(year));
    return pattern.trimmed();
}

QString standardTimePattern(const QLocale& locale)
{
    return withoutField(locale.timeFormat(QLocale::LongFormat), QLatin1String("t")).trimmed();
}

QString mediumDateTime(TimePoint time)
{
    const QLocale locale;
    const QDateTime local = localDateTime(time);
    return locale.toString(local, abbreviatedDatePattern(locale)) + QStringLiteral(", ")
        + locale.toString(local, standardTimePattern(locale));
}

QDateTime localDateTime(TimePoint time)
{
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::LocalTime);
}

QString groupedInteger(std::int64_t value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

QString monthDayTime(TimePoint time)
{
    const QLocale locale;
    // The locale's long time without its zone field ("h:mm:ss AP t" → "h:mm:ss AP").
    QString timePattern = locale.timeFormat(QLocale::LongFormat);
    timePattern.remove(QLatin1Char('t'));
    timePattern = timePattern.trimmed();
    return locale.toString(localDateTime(time), QStringLiteral("MMM d, ") + timePattern);
}

} // namespace ItemText
