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

} // namespace ItemText
