#pragma once

#include "Live/LiveMonitor.h"

// Puts a live monitor in a state without running a capture, for tests of what
// the screens show in each state.
struct LiveMonitorTestAccess {
    static void setState(LiveMonitor& monitor, const LiveMonitor::State& state) { monitor.setState(state); }
    static void setUnreadable(LiveMonitor& monitor, LiveReader::Unreadable unreadable)
    {
        monitor.setUnreadable(unreadable);
    }
};
