#pragma once

#include "Model/Screen.h"
#include "Shell/ScreenView.h"

#include <memory>

class AppServices;

// Every screen is built here, with its default state, each time it becomes
// the one shown; the window owns the result.
std::unique_ptr<ScreenView> makeScreen(Screen screen, AppServices& services);

// The six screens that need loaded events; the window shows the empty state
// in their place while the store holds none.
bool needsEvents(Screen screen);
