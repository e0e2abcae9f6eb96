/*
 * Builds the findings report's context from the store and passes it to the exporter with a date
 * formatter, turning any error text into a QString.
 */
#include "Store/StoreExport.h"

#include "Export/ExporterFindings.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"

#include <QFile>

QString StoreExport::mediumDateTime(TimePoint time)
{
    return ItemText::mediumDateTime(time);
}

std::optional<QString> StoreExport::exportFindings(
    std::span<const Finding> findings, const EventStore& store, const QString& path)
{
    // The tick of system_clock differs between platforms, so it is cast to nanoseconds before the
    // TimePoint is made.
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const Exporter::ReportContext context{
        store.sources(), store.stats().first, store.stats().last, TimePoint{now}};
    const auto formatDate = [](TimePoint time) { return mediumDateTime(time).toStdString(); };
    if (auto error
        = Exporter::exportFindings(findings, context, formatDate, QFile::encodeName(path).toStdString()))
        return QString::fromStdString(*error);
    return std::nullopt;
}
