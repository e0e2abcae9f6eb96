#pragma once

#include "Model/Screen.h"
#include "Screens/ScreenView.h"

#include <memory>

class AppServices;
class Dialogs;
class EventStore;

// Every screen is built here, with its default state, each time it becomes
// the one shown; the window owns the result.
std::unique_ptr<ScreenView> makeScreen(Screen screen, AppServices& services);

// The welcome page the window shows in place of `screen` while the store
// holds no events.
std::unique_ptr<ScreenView> makeEmptyState(Screen screen, EventStore& store, Dialogs& dialogs);

// The six screens that need loaded events; the window shows the empty state
// in their place while the store holds none.
bool needsEvents(Screen screen);
