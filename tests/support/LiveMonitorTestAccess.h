#pragma once

#include "Live/LiveMonitor.h"

#include <optional>
#include <utility>

// Puts a live monitor in a state without running a capture, for tests of what
// the screens show in each state, and starts its readers over pipes of a test.
struct LiveMonitorTestAccess {
    static void setState(LiveMonitor& monitor, const LiveMonitor::State& state) { monitor.setState(state); }
    static void setUnreadable(LiveMonitor& monitor, LiveReader::Unreadable unreadable)
    {
        monitor.setUnreadable(unreadable);
    }
    static void setAnalysisError(LiveMonitor& monitor, std::optional<QString> error)
    {
        monitor.setAnalysisError(std::move(error));
    }
    // Starts a reader over `fd`, which it takes over, as a running capture does.
    static void startReader(LiveMonitor& monitor, int fd)
    {
        monitor.m_readerFD = fd;
        monitor.startReader();
    }
    // The newest reader's failure, as its thread hands it over.
    static void readerFails(LiveMonitor& monitor, const JobFailure& failure)
    {
        monitor.readerFailed(*monitor.m_newestReader, failure);
    }
};
