#pragma once

#include "Analysis/Finding.h"
#include "Model/Time.h"

#include <QString>

#include <optional>
#include <span>

class EventStore;

// The exports that read the store, for the window's Export commands. GUI
// thread; they run synchronously while the caller waits.
namespace StoreExport {

// The user's locale's medium date, which names the month, and its time with
// seconds, in the local time zone ("Sep 27, 2026, 2:00:00 PM" in en_US):
// every date of the findings report goes through it.
QString mediumDateTime(TimePoint time);

// The findings report of `findings` over the store's sources and the time
// span of its statistics, written atomically. An error text on failure.
std::optional<QString> exportFindings(
    std::span<const Finding> findings, const EventStore& store, const QString& path);

} // namespace StoreExport
