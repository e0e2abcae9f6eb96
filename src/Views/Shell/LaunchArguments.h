#pragma once

#include "Model/Screen.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the graphical application's command line asks for.
struct LaunchArguments {
    // Anything after the program path; a launch without it may hide its window.
    bool any = false;
    // The raw name after the first "--screen"; absent when missing or unknown.
    std::optional<Screen> screen;
    // "--sample" somewhere after the program path.
    bool sample = false;
    // Absolute paths of the arguments that name regular files, in argument
    // order: never an argument beginning with "-", nor a screen's raw name.
    QStringList files;

    bool operator==(const LaunchArguments&) const = default;
};

// `arguments` starts with the program path; relative paths are taken from
// `workingFolder`. Folders, FIFOs, devices and missing entries are skipped.
LaunchArguments parseLaunchArguments(const QStringList& arguments, const QString& workingFolder);
