/*
 * Builds fixed alerts for the monitor tests, the same on every run, so that tests can compare ids,
 * order and texts exactly. One function makes the alert for a position and the other collects them
 * into a list. Acknowledgement is not set here; tests mark it themselves.
 */
#pragma once

#include "Alerts/MonitorAlert.h"

#include <chrono>
#include <string>
#include <vector>

// Alerts as the alert center keeps them, newest first: alternately critical
// and high findings with techniques, processes and evidence; `monitorAt`
// names one position that is an event of the monitor instead.
inline MonitorAlert fixtureAlert(int index)
{
    using namespace std::chrono;
    MonitorAlert alert;
    // Both halves grow with the index, so positions give distinct ids.
    alert.id
        = Uuid{0x1000 + static_cast<std::uint64_t>(index), 0xABCDEF00 + static_cast<std::uint64_t>(index)}
              .withVersion(4);
    alert.kind = MonitorAlert::Kind::finding;
    alert.key = "rule|" + std::to_string(index);
    const TimePoint base = sys_days{2026y / September / 27} + 14h;
    // Each position is three minutes older: index 5 happened at 13:45:00 and was raised at
    // 13:45:02.
    alert.eventTime = base - minutes(index * 3);
    alert.raisedAt = base - minutes(index * 3) + seconds(2);
    alert.severityRaw = index % 2 == 0 ? 4 : 3;
    alert.rule = index % 2 == 0 ? "Security tool terminated" : "Log or history removed";
    alert.category = index % 2 == 0 ? "Defense Evasion" : "Defense Evasion";
    alert.technique = index % 2 == 0 ? "T1562.001" : "T1070.002";
    alert.summary = "kill sent SIGKILL (9) to net.example.agent " + std::to_string(index);
    alert.explanation = "A process stopped a security tool.";
    alert.user = "wrenfold";
    alert.process = "kill (" + std::to_string(4000 + index) + ")";
    alert.evidence = {"2026-09-27T14:00:00Z signal kill pid=" + std::to_string(4000 + index),
        "2026-09-27T14:00:01Z exit pid=" + std::to_string(500 + index)};
    return alert;
}

// The default -1 matches no position, so all alerts are findings.
inline std::vector<MonitorAlert> fixtureAlerts(int count, int monitorAt = -1)
{
    std::vector<MonitorAlert> alerts;
    for (int i = 0; i < count; ++i) {
        MonitorAlert alert = fixtureAlert(i);
        // The id, times, severity, summary and user stay those of the finding.
        if (i == monitorAt) {
            alert.kind = MonitorAlert::Kind::monitor;
            alert.rule = "Live capture stopped";
            alert.category = "Monitor";
            alert.technique.reset();
            alert.process.reset();
            alert.evidence.clear();
        }
        alerts.push_back(std::move(alert));
    }
    return alerts;
}
