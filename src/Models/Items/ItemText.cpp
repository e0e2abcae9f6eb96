#include "Items/ItemText.h"

#include <QLocale>

#include <chrono>

namespace ItemText {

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

QString hourMinutePattern(const QLocale& locale)
{
    // Some locales' short format carries seconds ("HH:mm:ss" in C): the
    // seconds, their fraction, a zone and the separator before each go,
    // leaving hour and minute in the locale's order with its day-period mark.
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            kept.append(c);
            continue;
        }
        if (quoted || (c != u's' && c != u'z' && c != u't')) {
            kept.append(c);
            continue;
        }
        // Drop the separator run before the field (":", "." or a blank), then the field.
        while (!kept.isEmpty() && !kept.back().isLetter() && kept.back() != u'\'')
            kept.chop(1);
        while (i + 1 < pattern.size() && pattern[i + 1] == c)
            ++i;
    }
    return kept.trimmed();
}

} // namespace ItemText
