#pragma once

#include "Alerts/MonitorAlert.h"
#include "Platform/Notifier.h"

#include <QString>

#include <span>
#include <vector>

// What the user is shown for a batch of new alerts. Pure functions.
namespace AlertNotifications {

// From this many alerts on, a batch is one summary notification.
inline constexpr std::size_t kSummaryThreshold = 4;
// Longest body of a single-alert notification, in user-perceived characters.
inline constexpr int kBodyLimit = 240;

// "Info" … "Critical"; any other raw value "High".
QString severityWord(std::int64_t severityRaw);
// The first `count` extended grapheme clusters of `text`.
QString prefixCharacters(const QString& text, int count);
// One notification per alert for fewer than four alerts (none for none),
// else one summary that leads to the most severe alert.
std::vector<Notification> build(std::span<const MonitorAlert> alerts, bool sound);

} // namespace AlertNotifications
