/*
 * Reads the launch options by exact match, then walks the remaining arguments and keeps those that
 * name regular files.
 */
#include "Shell/LaunchArguments.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::optional<Screen> screenNamed(const QString& text)
{
    return screenFromRaw(text.toStdString());
}

} // namespace

LaunchArguments parseLaunchArguments(const QStringList& arguments, const QString& workingFolder)
{
    LaunchArguments result;
    // Only the program path, or nothing at all: every field keeps its default.
    if (arguments.size() < 2)
        return result;
    result.any = true;

    const auto rest = arguments.mid(1);
    const auto screenFlag = rest.indexOf(QStringLiteral("--screen"));
    // For "app --screen", rest holds one entry and the flag is at 0; 0 + 1 < 1 fails, so screen
    // stays absent.
    if (screenFlag >= 0 && screenFlag + 1 < rest.size())
        result.screen = screenNamed(rest.at(screenFlag + 1));

    result.sample = rest.contains(QStringLiteral("--sample"));

    const QDir folder(workingFolder);
    for (const QString& argument : rest) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')) || screenNamed(argument))
            continue;
        // isFile() is false for folders, FIFOs and devices; it follows links.
        const QFileInfo info(folder, argument);
        if (info.isFile())
            result.files.append(info.absoluteFilePath());
    }
    return result;
}
