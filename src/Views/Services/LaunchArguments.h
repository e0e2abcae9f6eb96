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
    // Absolute paths of the other arguments, in argument order, whether or
    // not they name a readable file: never an argument beginning with "-",
    // a screen's raw name, nor the value after "--screen".
    QStringList files;

    bool operator==(const LaunchArguments&) const = default;
};

// `arguments` starts with the program path; relative paths are taken from
// `workingFolder`, so a launch that hands its files to another instance
// names them from its own folder. Paths are text as LocalPath makes it, so
// a name that is not UTF-8 keeps its bytes.
LaunchArguments parseLaunchArguments(const QStringList& arguments, const QString& workingFolder);
