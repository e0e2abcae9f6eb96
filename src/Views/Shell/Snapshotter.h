#pragma once

#include "Model/ESEvent.h"
#include "Model/Screen.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class AlertCenter;
class AppServices;
class EventStore;

// The screenshot run: renders chosen screens of the main window to PNG files
// and ends the application. Started by the main window's first appearance
// when QUESSABRIN_SNAPSHOT_DIR is set; runs on the GUI thread between events.
namespace Snapshotter {

struct Options {
    QString directory;
    std::vector<Screen> screens;
    // The monitor screen is prepared with alerts (QUESSABRIN_ALERTS_PATH set).
    bool prepareAlerts = false;
    std::chrono::milliseconds poll{200};
    // How long the capture may take to load and filter before the run fails.
    std::chrono::milliseconds maxWait{120000};
    // Time the window gets to redraw a screen before its picture is taken.
    std::chrono::milliseconds settle{1200};
    std::FILE* errors = stderr;
    // Receives the exit status: 0, or 1 when anything was not rendered.
    // Null asks the application to exit with it.
    std::function<void(int status)> finish;
};

// QUESSABRIN_SNAPSHOT_DIR, unchanged; absent when the variable is not set.
std::optional<QString> directory();

// The comma-separated raw names in order, repeats kept; empty pieces and
// names that are no screen's (exact, case-sensitive) are dropped. All eleven
// screens when the value is absent or nothing is left.
std::vector<Screen> screenList(const std::optional<QString>& value);

// The options the environment asks for; absent without a directory.
std::optional<Options> optionsFromEnvironment();

// The first "exec" whose new image is unsigned, in the list's order.
std::optional<EventID> firstUnsignedNewImage(std::span<const ESEvent* const> events);
// Selects that event unless an event is selected already.
void prepareEvents(EventStore& store);
// Mutes the alert center, hands it the store's findings and selects the
// first critical alert (none when there is no critical alert).
void prepareMonitor(AlertCenter& alerts, const EventStore& store);

// Starts the run with the environment's options; does nothing without them.
void run(AppServices& services);
void run(AppServices& services, Options options);

} // namespace Snapshotter
