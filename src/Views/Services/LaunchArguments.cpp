#include "Services/LaunchArguments.h"

#include <QDir>

namespace {

std::optional<Screen> screenNamed(const QString& text)
{
    return screenFromRaw(text.toStdString());
}

} // namespace

LaunchArguments parseLaunchArguments(const QStringList& arguments, const QString& workingFolder)
{
    LaunchArguments result;
    if (arguments.size() < 2)
        return result;
    result.any = true;

    const auto rest = arguments.mid(1);
    const auto screenFlag = rest.indexOf(QStringLiteral("--screen"));
    if (screenFlag >= 0 && screenFlag + 1 < rest.size())
        result.screen = screenNamed(rest.at(screenFlag + 1));

    result.sample = rest.contains(QStringLiteral("--sample"));

    // Every other argument names a capture, whatever is there: the store's
    // open says which cannot be read, so nothing given is dropped unseen.
    // The value after "--screen" is that option's, never a file.
    const QDir folder(workingFolder);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString& argument = rest.at(i);
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')) || screenNamed(argument)
            || (screenFlag >= 0 && i == screenFlag + 1))
            continue;
        result.files.append(QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return result;
}
