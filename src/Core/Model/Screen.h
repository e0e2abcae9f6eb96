/*
 * Declares the screens, a list to iterate over them, and the conversions between a screen and its
 * texts.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

// The main window's screens; the raw value is the case name.
enum class Screen {
    dashboard,
    events,
    processes,
    findings,
    files,
    access,
    live,
    monitor,
    sources,
    setup,
    reference
};

// screenFromRaw searches this list, so a screen left out cannot be found by its key. Too few
// entries still compile, the rest becoming dashboard.
inline constexpr std::array<Screen, 11> kAllScreens = {
    Screen::dashboard,
    Screen::events,
    Screen::processes,
    Screen::findings,
    Screen::files,
    Screen::access,
    Screen::live,
    Screen::monitor,
    Screen::sources,
    Screen::setup,
    Screen::reference,
};

std::string_view rawValue(Screen screen);
std::string_view title(Screen screen);
std::optional<Screen> screenFromRaw(std::string_view raw);
