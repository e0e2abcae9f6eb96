#include "Store/StoreExport.h"

#include "Export/ExporterFindings.h"
#include "Store/EventStore.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

QString StoreExport::mediumDateTime(TimePoint time)
{
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    const QLocale locale;
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QStringLiteral("yyyy")))
        dateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    // The long time format has the seconds; the zone ('t') is left out.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(local.date(), dateFormat) + QStringLiteral(" ")
        + locale.toString(local.time(), timeFormat.trimmed());
}

std::optional<QString> StoreExport::exportFindings(
    std::span<const Finding> findings, const EventStore& store, const QString& path)
{
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const Exporter::ReportContext context{
        store.sources(), store.stats().first, store.stats().last, TimePoint{now}};
    const auto formatDate = [](TimePoint time) { return mediumDateTime(time).toStdString(); };
    if (auto error
        = Exporter::exportFindings(findings, context, formatDate, QFile::encodeName(path).toStdString()))
        return QString::fromStdString(*error);
    return std::nullopt;
}
