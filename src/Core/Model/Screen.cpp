/*
 * Gives a screen a text key and a title for display, and finds the screen again from its key. The
 * lookup compares against rawValue itself instead of keeping a second table, so a key changed
 * there changes in both directions at once.
 */
#include "Model/Screen.h"

std::string_view rawValue(Screen screen)
{
    switch (screen) {
    case Screen::dashboard:
        return "dashboard";
    case Screen::events:
        return "events";
    case Screen::processes:
        return "processes";
    case Screen::findings:
        return "findings";
    case Screen::files:
        return "files";
    case Screen::access:
        return "access";
    case Screen::live:
        return "live";
    case Screen::monitor:
        return "monitor";
    case Screen::sources:
        return "sources";
    case Screen::setup:
        return "setup";
    case Screen::reference:
        return "reference";
    }
    // Reached only by a value outside the enumerators, which then reads as the dashboard.
    return "dashboard";
}

std::string_view title(Screen screen)
{
    switch (screen) {
    case Screen::dashboard:
        return "Overview";
    case Screen::events:
        return "Events";
    case Screen::processes:
        return "Processes";
    case Screen::findings:
        return "Findings";
    case Screen::files:
        return "File Activity";
    case Screen::access:
        return "Access & Privilege";
    case Screen::live:
        return "Live Monitor";
    case Screen::monitor:
        return "Background Monitor";
    case Screen::sources:
        return "Capture Files";
    case Screen::setup:
        return "ES Setup";
    case Screen::reference:
        return "Reference";
    }
    return "Overview";
}

// An exact, case-sensitive match: "files" gives Screen::files, while the title "File Activity", an
// unknown key or an empty one gives nullopt.
std::optional<Screen> screenFromRaw(std::string_view raw)
{
    for (Screen screen : kAllScreens) {
        if (rawValue(screen) == raw)
            return screen;
    }
    return std::nullopt;
}
