/*
 * Maps each Screen value to the view class that displays it and says which screens depend on
 * loaded events. The functions keep no state and no cache: each call to a builder returns a new
 * view that the caller owns. Choosing between the real screen and the empty state is left to the
 * caller.
 */
#include "Shell/ScreenFactory.h"

#include "Screens/Activity/AccessView.h"
#include "Screens/Activity/FilesView.h"
#include "Screens/Dashboard/DashboardView.h"
#include "Screens/EmptyStateView.h"
#include "Screens/Events/EventsView.h"
#include "Screens/Findings/FindingsView.h"
#include "Screens/Live/LiveView.h"
#include "Screens/Monitor/MonitorView.h"
#include "Screens/Processes/ProcessesView.h"
#include "Screens/Reference/ReferenceView.h"
#include "Screens/Setup/SetupView.h"
#include "Screens/Sources/SourcesView.h"
#include "Services/AppServices.h"

bool needsEvents(Screen screen)
{
    // There is no default label, so a compiler that checks enum switches can point out a new
    // screen that was not sorted into a group.
    switch (screen) {
    case Screen::dashboard:
    case Screen::events:
    case Screen::processes:
    case Screen::findings:
    case Screen::files:
    case Screen::access:
        return true;
    case Screen::live:
    case Screen::monitor:
    case Screen::sources:
    case Screen::setup:
    case Screen::reference:
        return false;
    }
    // Reached only by a value outside the enumerators listed; it counts as not needing events.
    return false;
}

std::unique_ptr<ScreenView> makeScreen(Screen screen, AppServices& services)
{
    switch (screen) {
    case Screen::findings:
        return std::make_unique<FindingsView>(services);
    case Screen::processes:
        return std::make_unique<ProcessesView>(services);
    case Screen::dashboard:
        return std::make_unique<DashboardView>(services);
    case Screen::events:
        return std::make_unique<EventsView>(services);
    case Screen::monitor:
        return std::make_unique<MonitorView>(services);
    case Screen::reference:
        return std::make_unique<ReferenceView>(services);
    case Screen::sources:
        return std::make_unique<SourcesView>(services);
    case Screen::setup:
        return std::make_unique<SetupView>(services);
    case Screen::live:
        return std::make_unique<LiveView>(services);
    case Screen::files:
        return std::make_unique<FilesView>(services);
    case Screen::access:
        return std::make_unique<AccessView>(services);
    }
    // Reaching this is undefined behavior, so a new Screen value needs its case above before it is
    // ever passed in.
    Q_UNREACHABLE(); // every screen is handled above
    return nullptr;
}

// Takes just the store and the dialogs, and does not check needsEvents itself.
std::unique_ptr<ScreenView> makeEmptyState(Screen screen, EventStore& store, Dialogs& dialogs)
{
    return std::make_unique<EmptyStateView>(screen, store, dialogs);
}
